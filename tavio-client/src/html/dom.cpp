#include "html/dom.h"

#include <fmt/format.h>
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "html/parser_abort.h"

namespace tavio::html {
namespace {

std::string element_name(const GumboElement& element) {
  GumboStringPiece original = element.original_tag;
  gumbo_tag_from_original_text(&original);  // the bare name; empty for elements the parser added
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
    if (const char* svg = gumbo_normalize_svg_tagname(&original)) return svg;
  }
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  std::string name(original.data, original.length);
  if (element.tag_namespace == GUMBO_NAMESPACE_HTML) {
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

// The parser files the prefixed attributes of SVG and MathML under a
// namespace with the bare local name; the serialised name carries the prefix.
std::string attribute_name(const GumboAttribute& attribute) {
  const std::string local = attribute.name;
  switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return "xlink:" + local;
    case GUMBO_ATTR_NAMESPACE_XML: return "xml:" + local;
    case GUMBO_ATTR_NAMESPACE_XMLNS: return local == "xmlns" ? local : "xmlns:" + local;
    case GUMBO_ATTR_NAMESPACE_NONE: break;
  }
  return local;
}

Namespace namespace_of(GumboNamespaceEnum space) {
  switch (space) {
    case GUMBO_NAMESPACE_HTML: return Namespace::Html;
    case GUMBO_NAMESPACE_SVG: return Namespace::Svg;
    case GUMBO_NAMESPACE_MATHML: return Namespace::MathMl;
  }
  return Namespace::Html;
}

QuirksMode quirks_of(GumboQuirksModeEnum mode) {
  switch (mode) {
    case GUMBO_DOCTYPE_NO_QUIRKS: return QuirksMode::NoQuirks;
    case GUMBO_DOCTYPE_QUIRKS: return QuirksMode::Quirks;
    case GUMBO_DOCTYPE_LIMITED_QUIRKS: return QuirksMode::LimitedQuirks;
  }
  return QuirksMode::NoQuirks;
}

// One node without its children.
std::unique_ptr<Node> convert_node(const GumboNode& source) {
  auto node = std::make_unique<Node>();
  switch (source.type) {
    case GUMBO_NODE_DOCUMENT:
      node->kind = NodeKind::Document;
      node->quirks = quirks_of(source.v.document.doc_type_quirks_mode);
      if (source.v.document.has_doctype) {
        auto doctype = std::make_unique<Node>();
        doctype->kind = NodeKind::Doctype;
        doctype->name = source.v.document.name;
        doctype->public_id = source.v.document.public_identifier;
        doctype->system_id = source.v.document.system_identifier;
        node->children.push_back(std::move(doctype));
      }
      break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& element = source.v.element;
      node->kind = NodeKind::Element;
      node->space = namespace_of(element.tag_namespace);
      node->name = element_name(element);
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attr = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        node->attributes.emplace_back(attribute_name(*attr), attr->value);
      }
      break;
    }
    case GUMBO_NODE_COMMENT:
      node->kind = NodeKind::Comment;
      node->text = source.v.text.text;
      break;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      node->kind = NodeKind::Text;
      node->text = source.v.text.text;
      break;
  }
  return node;
}

const GumboVector* children_of(const GumboNode& source) {
  if (source.type == GUMBO_NODE_DOCUMENT) return &source.v.document.children;
  if (source.type == GUMBO_NODE_ELEMENT || source.type == GUMBO_NODE_TEMPLATE) return &source.v.element.children;
  return nullptr;
}

// Iterative, so that deeply nested pages cannot exhaust the stack.
std::unique_ptr<Node> convert(const GumboNode& root) {
  std::unique_ptr<Node> result = convert_node(root);
  std::vector<std::pair<const GumboNode*, Node*>> pending{{&root, result.get()}};
  while (!pending.empty()) {
    auto [source, target] = pending.back();
    pending.pop_back();
    const GumboVector* children = children_of(*source);
    if (children == nullptr) continue;
    for (unsigned i = 0; i < children->length; ++i) {
      const auto* child = static_cast<const GumboNode*>(children->data[i]);
      std::unique_ptr<Node> node = convert_node(*child);
      // Text moved out of a table can land beside other text; one text node
      // is what a parse of the serialisation gives.
      if (node->kind == NodeKind::Text && !target->children.empty() &&
          target->children.back()->kind == NodeKind::Text) {
        target->children.back()->text += node->text;
        continue;
      }
      target->children.push_back(std::move(node));
      pending.emplace_back(child, target->children.back().get());
    }
  }
  return result;
}

constexpr std::array<std::string_view, 18> kVoidElements = {
    "area", "base", "basefont", "bgsound", "br",    "col",   "embed", "frame",  "hr",
    "img",  "input", "keygen",  "link",    "meta",  "param", "source", "track", "wbr"};

// Their text is written as it stands. Not noscript: the parser runs with
// scripting off, so its content was parsed as markup and its text decoded.
constexpr std::array<std::string_view, 7> kRawTextElements = {"style",   "script",   "xmp",      "iframe",
                                                              "noembed", "noframes", "plaintext"};

// The parser drops a newline right after their start tag.
constexpr std::array<std::string_view, 3> kNewlineDroppingElements = {"pre", "textarea", "listing"};

template <size_t N>
bool is_html_one_of(const Node& node, const std::array<std::string_view, N>& names) {
  if (node.kind != NodeKind::Element || node.space != Namespace::Html) return false;
  for (std::string_view n : names) {
    if (n == node.name) return true;
  }
  return false;
}

// The code point of the UTF-8 sequence at `at`, and its length.
std::pair<char32_t, size_t> decode_utf8(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  length = std::min(length, text.size() - at);
  char32_t code_point = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return {code_point, length};
}

// Character references can put them in the tree, but the parser turns
// them into U+FFFD (or CR into LF) where they stand in the text.
bool read_back_only_as_reference(char32_t c) {
  const bool control = (c < 0x20 && c != '\t' && c != '\n' && c != '\f') || (c >= 0x7F && c <= 0x9F);
  const bool noncharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
  return control || noncharacter;
}

void escape(std::string_view text, bool attribute_mode, std::string& out) {
  for (size_t at = 0; at < text.size();) {
    const auto [c, length] = decode_utf8(text, at);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (attribute_mode && c == '"') {
      out += "&quot;";
    } else if (c == 0xA0) {
      out += "&nbsp;";
    } else if (read_back_only_as_reference(c)) {
      out += fmt::format("&#x{:X};", static_cast<uint32_t>(c));
    } else {
      out += text.substr(at, length);
    }
    at += length;
  }
}

// An identifier holds at most one kind of quote: the other one ended it.
void write_doctype_identifier(std::string_view id, std::string& out) {
  const char quote = id.find('"') == std::string_view::npos ? '"' : '\'';
  out += ' ';
  out += quote;
  out += id;
  out += quote;
}

// The name and the identifiers as parsed, so that a browser picks the same
// rendering mode as for the page it came from.
void write_doctype(const Node& doctype, std::string& out) {
  out += "<!DOCTYPE " + doctype.name;
  if (!doctype.public_id.empty()) {
    out += " PUBLIC";
    write_doctype_identifier(doctype.public_id, out);
    if (!doctype.system_id.empty()) write_doctype_identifier(doctype.system_id, out);
  } else if (!doctype.system_id.empty()) {
    out += " SYSTEM";
    write_doctype_identifier(doctype.system_id, out);
  }
  out += '>';
}

void write_open(const Node& node, const Node* parent, std::string& out) {
  switch (node.kind) {
    case NodeKind::Document:
      return;
    case NodeKind::Doctype:
      write_doctype(node, out);
      return;
    case NodeKind::Comment:
      out += "<!--" + node.text + "-->";
      return;
    case NodeKind::Text:
      if (parent != nullptr && is_html_one_of(*parent, kRawTextElements)) {
        out += node.text;
      } else {
        escape(node.text, false, out);
      }
      return;
    case NodeKind::Element:
      out += '<';
      out += node.name;
      for (const auto& [key, value] : node.attributes) {
        out += ' ';
        out += key;
        out += "=\"";
        escape(value, true, out);
        out += '"';
      }
      out += '>';
      if (is_html_one_of(node, kNewlineDroppingElements) && !node.children.empty() &&
          node.children.front()->kind == NodeKind::Text && node.children.front()->text.starts_with('\n')) {
        out += '\n';
      }
      return;
  }
}

bool has_end_tag(const Node& node) { return node.kind == NodeKind::Element && !is_html_one_of(node, kVoidElements); }

// Iterative for the same reason as `convert`.
void write(const Node& root, std::string& out) {
  struct Frame {
    const Node* node;
    size_t next_child;
  };
  write_open(root, nullptr, out);
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Node& node = *frame.node;
    if (!has_end_tag(node) && node.kind != NodeKind::Document) {
      stack.pop_back();
      continue;
    }
    if (frame.next_child < node.children.size()) {
      const Node& child = *node.children[frame.next_child++];
      write_open(child, &node, out);
      stack.push_back({&child, 0});
      continue;
    }
    if (has_end_tag(node)) out += "</" + node.name + ">";
    stack.pop_back();
  }
}

// Bump allocation for one parse; everything is freed together.
class ParseArena {
 public:
  static void* allocate(void* userdata, size_t size) { return static_cast<ParseArena*>(userdata)->take(size); }
  static void release(void*, void*) {}

 private:
  static constexpr size_t kChunk = 256 * 1024;

  void* take(size_t size) {
    size = (size + 15) & ~size_t{15};
    if (size > kChunk / 4) return blocks_.emplace_back(new std::byte[size]).get();
    if (used_ + size > kChunk || chunk_ == nullptr) {
      chunk_ = blocks_.emplace_back(new std::byte[kChunk]).get();
      used_ = 0;
    }
    void* p = chunk_ + used_;
    used_ += size;
    return p;
  }

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* chunk_ = nullptr;
  size_t used_ = 0;
};

}  // namespace

Node::~Node() {
  std::vector<std::unique_ptr<Node>> doomed = std::move(children);
  while (!doomed.empty()) {
    std::unique_ptr<Node> node = std::move(doomed.back());
    doomed.pop_back();
    for (auto& child : node->children) doomed.push_back(std::move(child));
    node->children.clear();
  }
}

const std::string* Node::attribute(std::string_view key) const {
  for (const auto& [k, v] : attributes) {
    if (k == key) return &v;
  }
  return nullptr;
}

Result<std::unique_ptr<Node>> parse_document(std::string_view html) {
  if (may_abort_parser(html)) return fail("The HTML has SVG or MathML content the parser could abort on");
  ParseArena arena;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseArena::allocate;
  options.deallocator = &ParseArena::release;
  options.userdata = &arena;
  // Nothing reads the parse errors, and keeping them costs memory quadratic
  // in the nesting of some pages.
  options.max_errors = 0;
  // No gumbo_destroy_output: it recurses per level; the arena frees the tree at once.
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  return convert(*output->document);
}

std::string serialize(const Node& document) {
  std::string out;
  write(document, out);
  return out;
}

}  // namespace tavio::html
