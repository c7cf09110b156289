#include "html/dom.h"

#include <gumbo.h>

#include <array>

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

// One node without its children.
std::unique_ptr<Node> convert_node(const GumboNode& source) {
  auto node = std::make_unique<Node>();
  switch (source.type) {
    case GUMBO_NODE_DOCUMENT:
      node->kind = NodeKind::Document;
      if (source.v.document.has_doctype) {
        auto doctype = std::make_unique<Node>();
        doctype->kind = NodeKind::Doctype;
        doctype->name = source.v.document.name;
        node->children.push_back(std::move(doctype));
      }
      break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& element = source.v.element;
      node->kind = NodeKind::Element;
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
      target->children.push_back(convert_node(*child));
      pending.emplace_back(child, target->children.back().get());
    }
  }
  return result;
}

constexpr std::array<std::string_view, 18> kVoidElements = {
    "area", "base", "basefont", "bgsound", "br",    "col",   "embed", "frame",  "hr",
    "img",  "input", "keygen",  "link",    "meta",  "param", "source", "track", "wbr"};

// Their text is written as it stands (scripting is taken as enabled).
constexpr std::array<std::string_view, 8> kRawTextElements = {"style",   "script",   "xmp",       "iframe",
                                                              "noembed", "noframes", "plaintext", "noscript"};

template <size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

void escape(std::string_view text, bool attribute_mode, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      out += "&nbsp;";
      ++i;
    } else if (attribute_mode && c == '"') {
      out += "&quot;";
    } else if (!attribute_mode && c == '<') {
      out += "&lt;";
    } else if (!attribute_mode && c == '>') {
      out += "&gt;";
    } else {
      out.push_back(c);
    }
  }
}

void write_open(const Node& node, const Node* parent, std::string& out) {
  switch (node.kind) {
    case NodeKind::Document:
      return;
    case NodeKind::Doctype:
      out += "<!DOCTYPE " + node.name + ">";
      return;
    case NodeKind::Comment:
      out += "<!--" + node.text + "-->";
      return;
    case NodeKind::Text:
      if (parent != nullptr && parent->kind == NodeKind::Element && is_one_of(parent->name, kRawTextElements)) {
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
      return;
  }
}

bool has_end_tag(const Node& node) { return node.kind == NodeKind::Element && !is_one_of(node.name, kVoidElements); }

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
