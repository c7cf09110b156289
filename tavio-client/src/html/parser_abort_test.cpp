#include "html/parser_abort.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <random>
#include <string>
#include <vector>

#include "html/dom.h"

namespace tavio::html {
namespace {

// Minimised tag soups on which Debian's gumbo aborts the process: an SVG or
// MathML element named like a table part or select, HTML content in it
// that ends with a reset of the insertion mode, and a tag of that mode.
const std::string kAborting[] = {
    "<table><math><select><mi><select><tbody>",   // stack popped empty
    "<table><svg><select><desc><select><thead>",  // stack popped empty
    "<table><svg><td><desc><select></select></table>",  // no cell to close
    "<table><svg><th><desc><select></select></table>",  // no cell to close
    "<TABLE><SVG><SELECT><DESC><SELECT><TBODY>",
    // End tags the parser does not match to the svg, so it stays open.
    "<table><svg></></svg><select><desc><select><thead>",
    "<table><svg><g></svg ><select><desc><select><thead>",
};

void parse_with_gumbo(const std::string& html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  gumbo_destroy_output(&options, gumbo_parse_with_options(&options, html.data(), html.size()));
}

TEST(MayAbortParserDeathTest, RefusesWhatAbortsTheParser) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const std::string& html : kAborting) {
    EXPECT_DEATH(parse_with_gumbo(html), "Assertion .* failed") << html;
    EXPECT_TRUE(may_abort_parser(html)) << html;
    auto parsed = parse_document(html);
    ASSERT_FALSE(parsed) << html;
    EXPECT_EQ(parsed.error().message(), "The HTML has SVG or MathML content the parser could abort on");
  }
}

// SVG and MathML as pages hold them, followed by the tags that are fatal
// inside them.
TEST(MayAbortParser, PassesSvgAndMathAsPagesWriteThem) {
  const std::string after = "<table><tr><td>a</td></tr></table><select><option>o</select><template>t</template>";
  const std::string cases[] = {
      "<svg viewBox=\"0 0 24 24\"><title>Menu</title><path d=\"M3 6h18\"/></svg>",
      "<SVG><G><RECT/></G></SVG>",
      "<svg><style><![CDATA[ a > b { fill: red } ]]></style><g><circle r=\"1\"></circle></g></svg>",
      "<svg><!-- <td> inside a comment --><g></g></svg>",
      "<svg><g><path d=\"M0 0\"></svg>",                     // its end tag closes what it holds
      "<svg><path d=\"M0 0\"><p>text</p>",                 // a paragraph ends it
      "<svg><foreignObject>text</foreignObject></svg>",
      "<math><mrow><msup><mi>x</mi><mn>2</mn></msup></mrow></math>",
      "<script>icon.innerHTML = '<svg><td>';</script>",    // text to the parser
      "<!-- <svg><td> -->",
      "<div title=\"<svg>\">x</div>",
      "<svg/>",
  };
  for (const std::string& html : cases) {
    EXPECT_FALSE(may_abort_parser(html + after)) << html;
    EXPECT_TRUE(parse_document(html + after)) << html;
  }
}

// An SVG or MathML element with a name that gumbo's insertion mode reset
// reads as an HTML one.
bool is_misread(const GumboElement& element) {
  if (element.tag_namespace == GUMBO_NAMESPACE_HTML) return false;
  switch (element.tag) {
    case GUMBO_TAG_HTML: case GUMBO_TAG_HEAD: case GUMBO_TAG_BODY: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_TABLE:
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR: case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_SELECT:
    case GUMBO_TAG_FRAMESET:
      return true;
    default:
      return false;
  }
}

bool has_misread_element(const GumboNode* root) {
  std::vector<const GumboNode*> pending{root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      if (is_misread(node->v.element)) return true;
      children = &node->v.element.children;
    }
    if (children == nullptr) continue;
    for (unsigned i = 0; i < children->length; ++i) pending.push_back(static_cast<const GumboNode*>(children->data[i]));
  }
  return false;
}

// Tag soup from the pieces the scan treats differently: wherever it passes
// a document, the parser makes no SVG or MathML element of a misread name.
TEST(MayAbortParser, NeverPassesWhatTheParserMisreadsOnTagSoup) {
  const std::string pieces[] = {
      "<svg>", "</svg>", "<math>", "</math>", "<g>", "</g>", "<g/>", "<desc>", "</desc>", "<mi>", "</mi>",
      "<foreignObject>", "<annotation-xml>", "<mglyph>", "<table>", "</table>", "<tr>", "<td>", "</td>", "<th>",
      "<tbody>", "<caption>", "<colgroup>", "<select>", "</select>", "<option>", "<template>", "</template>",
      "<frameset>", "<html>", "<body>", "<p>", "</p>", "<div>", "<b>", "</b>", "<font color=red>", "<br>",
      "<script>", "</script>", "<style>", "</style>", "<textarea>", "</textarea>", "<title>", "</title>",
      "<!--", "-->", "<![CDATA[", "]]>", "</>", "</svg >", "<x a='<td>'>", "x", "<", "\v", std::string(1, '\0'),
  };
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  int passed_foreign = 0;
  int refused = 0;
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string html;
    for (int i = 0; i < 30; ++i) html += pieces[pick(random)];
    if (may_abort_parser(html)) {
      ++refused;
      continue;
    }
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    EXPECT_FALSE(has_misread_element(output->document)) << html;
    passed_foreign += html.find("<svg>") != std::string::npos || html.find("<math>") != std::string::npos;
    gumbo_destroy_output(&options, output);
  }
  // The soup reaches both sides.
  EXPECT_GT(refused, 1000);
  EXPECT_GT(passed_foreign, 1000);
}

}  // namespace
}  // namespace tavio::html
