/*
 * Compares two trees in lockstep from a stack of node pairs: a popped pair must agree in its own
 * fields before its children are paired by position, and the first difference ends the walk.
 */
#include "html/same_tree.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tavio::html {
namespace {

// The node without its children.
bool same_node(const Node& a, const Node& b) {
  return a.kind == b.kind && a.space == b.space && a.name == b.name && a.attributes == b.attributes &&
         a.text == b.text && a.public_id == b.public_id && a.system_id == b.system_id && a.quirks == b.quirks;
}

}  // namespace

// Iterative, so that deeply nested pages cannot exhaust the stack.
bool same_tree(const Node& a, const Node& b, std::span<const Node* const> left_out) {
  std::vector<std::pair<const Node*, const Node*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (!same_node(*x, *y)) return false;
    // Found by address, so the entries must point into the first tree.
    if (std::ranges::find(left_out, x) != left_out.end()) continue;
    if (x->children.size() != y->children.size()) return false;
    // Indexing both lists by one count relies on the size check above.
    for (size_t i = 0; i < x->children.size(); ++i) pending.emplace_back(x->children[i].get(), y->children[i].get());
  }
  return true;
}

}  // namespace tavio::html
