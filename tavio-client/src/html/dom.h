#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

// A small mutable HTML tree: parsed by gumbo, edited in place, written back
// as text that parses to the same tree, where some text does.
namespace tavio::html {

enum class NodeKind { Document, Doctype, Element, Text, Comment };

enum class Namespace { Html, Svg, MathMl };

// As the parser decided it from the doctype; it shapes the tree it builds.
enum class QuirksMode { NoQuirks, Quirks, LimitedQuirks };

struct Node {
  Node() = default;
  ~Node();  // iterative, so deep trees cannot exhaust the stack
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeKind kind = NodeKind::Element;
  Namespace space = Namespace::Html;  // of an element
  std::string name;  // tag name of an element, name of a doctype
  std::string public_id;  // of a doctype
  std::string system_id;  // of a doctype
  QuirksMode quirks = QuirksMode::NoQuirks;  // of a document
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // content of a text or comment node
  std::vector<std::unique_ptr<Node>> children;

  const std::string* attribute(std::string_view key) const;
};

// Parses a whole HTML5 document; the parser adds html, head and body when
// the text lacks them. Refuses a document the parser could abort on.
Result<std::unique_ptr<Node>> parse_document(std::string_view html);

// Calls `visit` on every element below `root` in document order until it
// returns true; whether it did.
template <class Visit>
bool visit_elements(Node& root, const Visit& visit) {
  std::vector<Node*> pending;
  for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    if (node->kind == NodeKind::Element && visit(*node)) return true;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(it->get());
  }
  return false;
}

// The first element in document order for which `match` holds.
template <class Match>
Node* find_first_element(Node& root, const Match& match) {
  Node* found = nullptr;
  visit_elements(root, [&](Node& node) {
    if (match(node)) found = &node;
    return found != nullptr;
  });
  return found;
}

std::string serialize(const Node& document);

}  // namespace tavio::html
