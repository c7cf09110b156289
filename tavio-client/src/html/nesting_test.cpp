#include "html/nesting.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "html/dom.h"

namespace tavio::html {
namespace {

// The depth of the deepest element of the parsed document, html counting 1;
// nothing for a document the parse refuses.
std::optional<std::size_t> parsed_depth(std::string_view html) {
  auto parsed = parse_document(html);
  if (!parsed) return std::nullopt;
  const std::unique_ptr<Node>& document = *parsed;
  std::size_t deepest = 0;
  std::vector<std::pair<const Node*, std::size_t>> pending{{document.get(), 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const auto& child : node->children) {
      if (child->kind == NodeKind::Element) pending.emplace_back(child.get(), depth + 1);
    }
  }
  return deepest;
}

std::string repeated(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Formatting elements told apart by their attributes: `open` followed by 1,
// 2, ... and ">".
std::string numbered(std::string_view open, int times) {
  std::string out;
  for (int i = 1; i <= times; ++i) out += std::string(open) + std::to_string(i) + ">";
  return out;
}

// What the parser adds around the body's content: html, body, and the
// tbody of a table.
constexpr std::size_t kAdded = 3;

// The scan must see every depth the parser builds: markup that the parser
// nests while the tags seem to close again.
TEST(NestsDeeperThan, SeesEveryWayTheParserNests) {
  constexpr std::size_t kLimit = 50;
  const std::string cases[] = {
      repeated("<div>", 60),
      repeated("<div></span>", 60),                 // stray end tags are ignored
      repeated("<span><div></span>", 40),           // blocked by the open block
      repeated("<div/>", 60),                       // "/>" opens an HTML element
      "<svg>" + repeated("<div/>", 60),             // which leaves the SVG first
      "<svg><foreignObject>" + repeated("<div/>", 60),
      "<svg><style>" + repeated("<g>", 60),         // no raw text inside SVG
      repeated("<div><object></div>", 40),          // the object bounds the search
      repeated("<li><ul></li>", 40),                // the list bounds the li's
      repeated("<b><div></b>", 60),                 // the adoption agency keeps the div
      "<div>" + numbered("<b id=", 30) + "</div><div>x" + numbered("<i id=", 30) + "</div><div>x",
      repeated("<body><div></body>", 60),
      repeated("<tr><div></tr>", 60),               // no table: the tr is ignored
      repeated("<div title='>'>", 60),              // a quoted ">" ends no tag
      repeated("<div a=\"x\"b>", 60),
      repeated("<!---><div>", 60),                  // a whole comment
      repeated("<!-- x --!><div>", 60),
      repeated("<table><tr><td><table><tr><td>", 20),
      repeated("<math><mi>", 30),
  };
  for (const std::string& html : cases) {
    ASSERT_GT(parsed_depth(html).value(), kLimit + kAdded) << html.substr(0, 80);
    EXPECT_TRUE(nests_deeper_than(html, kLimit)) << html.substr(0, 80);
  }
}

// Pages as builders write them, and markup that only looks deep.
TEST(NestsDeeperThan, PassesFlatPages) {
  constexpr std::size_t kLimit = 50;
  const std::string cases[] = {
      "<!DOCTYPE html><html><head><title>T</title></head><body>" + repeated("<section><p>text</p></section>", 500) +
          "</body></html>",
      repeated("<p>unclosed paragraph", 500),
      "<ul>" + repeated("<li>item<li><p>para", 500) + "</ul>",
      "<table>" + repeated("<tr><td>a<td>b", 500) + "</table>",
      "<svg>" + repeated("<path d='M0 0'/>", 500) + "</svg>",
      repeated("<img src=x><br><input>", 500),
      "<script>" + repeated("<div>", 500) + "</script>",
      "<textarea>" + repeated("<div>", 500) + "</TEXTAREA>",
      "<!--" + repeated("<div>", 500) + "-->",
      repeated("<p><b>bold</p>", 500),
      "<select>" + repeated("<option>o", 500) + "</select>",
      "<dl>" + repeated("<dt>t<dd>d", 500) + "</dl>",
      "<plaintext>" + repeated("<div>", 500),
  };
  for (const std::string& html : cases) {
    ASSERT_LE(parsed_depth(html).value(), kLimit) << html.substr(0, 80);
    EXPECT_FALSE(nests_deeper_than(html, kLimit)) << html.substr(0, 80);
  }
}

// Tag soup from the pieces the scan treats differently: wherever the
// parser nests past the limit, the scan says so.
TEST(NestsDeeperThan, NeverBelowTheParserOnTagSoup) {
  const char* pieces[] = {
      "<div>", "</div>", "<span>", "</span>", "<p>", "</p>", "<b>", "</b>", "<i class=c>", "</i>", "<li>",
      "</li>", "<ul>", "</ul>", "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<svg>", "</svg>",
      "<g>", "</g>", "<g/>", "<div/>", "<foreignObject>", "</foreignObject>", "<math>", "<mi>", "</mi>",
      "<object>", "</object>", "<button>", "</button>", "<script>", "</script>", "<style>", "</style>",
      "<!--", "-->", "<br>", "</br>", "<body>", "</body>", "<select>", "<option>", "<a>", "</a>", "text",
      "<h1>", "</h1>", "<dd>", "<dt>", "<caption>", "<tbody>", "<template>", "</template>", "<title>",
      "</title>", "<x>", "</x>", "<font size=1>", "<nobr>", "<table><tr><td>",
  };
  constexpr std::size_t kLimit = 12;
  std::mt19937 random(31);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  int deep = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string html;
    for (int i = 0; i < 60; ++i) html += pieces[pick(random)];
    // A refused soup never reaches the parser.
    const auto depth = parsed_depth(html);
    if (!depth || *depth <= kLimit + kAdded) continue;
    ++deep;
    EXPECT_TRUE(nests_deeper_than(html, kLimit)) << html;
  }
  EXPECT_GT(deep, 100);  // the soup does reach past the limit
}

}  // namespace
}  // namespace tavio::html
