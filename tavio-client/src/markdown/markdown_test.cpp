/*
 * Checks rendered HTML as text, from single features to the size limit. The first group calls
 * markdown_to_html and compares whole results or looks for a fragment, which leaves the markup
 * around it free to differ. The second group gives markdown_to_html_within generated tables and
 * plain texts, and expects either the same HTML as without a limit or no value.
 */
#include "markdown/markdown.h"

#include <gtest/gtest.h>

namespace tavio {
namespace {

bool contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(MarkdownToHtml, BlankTextRendersNothing) {
  for (const char* text : {"", "   ", " \n\t\r\n ", "\u00A0\u3000\n"}) EXPECT_EQ(markdown_to_html(text), "") << text;
}

TEST(MarkdownToHtml, PlainCommonMark) {
  EXPECT_EQ(markdown_to_html("# Title\n\nSome *text*.\n"), "<h1>Title</h1>\n<p>Some <em>text</em>.</p>\n");
}

TEST(MarkdownToHtml, EachExtensionRenders) {
  struct Case {
    const char* markdown;
    const char* expected_fragment;
  };
  const Case cases[] = {
      {"| a | b |\n|---|---|\n| 1 | 2 |\n", "<table>"},
      {"| a | b |\n|---|---|\n| 1 | 2 |\n", "<td>2</td>"},
      {"~~gone~~\n", "<del>gone</del>"},
      {"- [x] done\n- [ ] open\n", "type=\"checkbox\" checked=\"\" disabled=\"\""},
      {"Note[^1].\n\n[^1]: The note.\n", "class=\"footnotes\""},
      {"Note[^1].\n\n[^1]: The note.\n", "href=\"#fn-1\""},
      {"\"quoted\" -- and...\n", "\u201Cquoted\u201D \u2013 and\u2026"},
      {"## Intro {#start .lead data-x=1}\n", "<h2 id=\"start\" class=\"lead\" data-x=\"1\">Intro</h2>"},
      {"<div class=\"raw\">kept</div>\n", "<div class=\"raw\">kept</div>"},
  };
  for (const auto& c : cases) {
    std::string html = markdown_to_html(c.markdown);
    EXPECT_TRUE(contains(html, c.expected_fragment)) << c.markdown << "\n=> " << html;
  }
}

TEST(MarkdownToHtml, HeadingAttributeEdgeCases) {
  // The last text node is " {#x}". Without the block and the space before it nothing is left, so
  // no space trails the emphasis.
  EXPECT_EQ(markdown_to_html("# A *b* {#x}\n"), "<h1 id=\"x\">A <em>b</em></h1>\n");
  EXPECT_EQ(markdown_to_html("# Set {a}\n"), "<h1>Set {a}</h1>\n");  // not an attribute block
  // The value is cut at its space and the second piece has no "=", so the block is refused and
  // stays, with its quotes turned typographic.
  EXPECT_EQ(markdown_to_html("# T {key=\"v w\"}\n"), "<h1>T {key=\u201Cv w\u201D}</h1>\n");
  EXPECT_EQ(markdown_to_html("# T {title=\"a\"}\n"), "<h1 title=\"a\">T</h1>\n");
  // An event handler is never an attribute: the block stays the heading's text.
  EXPECT_EQ(markdown_to_html("# T {onmouseover=go()}\n"), "<h1>T {onmouseover=go()}</h1>\n");
  // The class comes first and is acceptable, yet the later handler name refuses the block as a
  // whole.
  EXPECT_EQ(markdown_to_html("# T {.a OnClick=go()}\n"), "<h1>T {.a OnClick=go()}</h1>\n");
}

TEST(MarkdownToHtml, LeadingMetadataBlockLeavesNoTrace) {
  EXPECT_EQ(markdown_to_html("---\ntitle: x\n---\n# Body\n"), "<h1>Body</h1>\n");
  EXPECT_EQ(markdown_to_html("+++\ntitle = \"x\"\n+++\nText\n"), "<p>Text</p>\n");
  // Three dots close a block opened with dashes, but not one opened with plus signs.
  EXPECT_EQ(markdown_to_html("---\ntitle: x\n...\nText\n"), "<p>Text</p>\n");
}

TEST(MarkdownToHtml, NotAMetadataBlock) {
  // A rule followed by a blank line, or a block never closed, is ordinary Markdown.
  EXPECT_EQ(markdown_to_html("---\n\nText\n"), "<hr />\n<p>Text</p>\n");
  EXPECT_TRUE(contains(markdown_to_html("---\ntitle: x\n"), "title: x"));
  EXPECT_TRUE(contains(markdown_to_html("Intro\n\n---\na: b\n---\n"), "Intro"));
}

}  // namespace
}  // namespace tavio

namespace tavio {
namespace {

// Each body row writes a single cell however many columns the header has, so the parser has to
// fill in the rest. The prefix goes before every line, which puts the table in a quote or indents
// it.
std::string table(int columns, int rows, std::string_view prefix = "") {
  std::string text(prefix);
  for (int i = 0; i < columns; ++i) text += "|a";
  text += "|\n" + std::string(prefix);
  for (int i = 0; i < columns; ++i) text += "|-";
  text += "|\n";
  for (int r = 0; r < rows; ++r) text += std::string(prefix) + "|x|\n";
  return text;
}

struct Bounded {
  const char* name;
  std::string markdown;
  std::size_t max_bytes;
  bool renders;
};

class MarkdownWithinTest : public ::testing::TestWithParam<Bounded> {};

// A refused text must fail before the parser pads its tables: 2,000 columns
// by 50,000 rows would be 100 million cells.
TEST_P(MarkdownWithinTest, RendersOnlyWhatFitsTheBound) {
  const Bounded& c = GetParam();
  auto html = markdown_to_html_within(c.markdown, c.max_bytes);
  // A mismatch ends the test here, before html is compared.
  ASSERT_EQ(html.has_value(), c.renders);
  if (html) {
    EXPECT_EQ(*html, markdown_to_html(c.markdown));
    EXPECT_LE(html->size(), c.max_bytes);
  }
}

// The ordinary table counts 2 * 5 + 20 * 5 = 110 cells against 4096 / 10 = 409 and is parsed. The
// wide one counts 2 * 2000 + 50000 * 2000 = 100,004,000 against 6,710,886 and is refused. The
// paragraph renders to 27 bytes, between the limits of 20 and 64. Dashes without a pipe are no
// delimiter row, so the long line after them adds no cells.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownWithinTest,
    ::testing::Values(Bounded{"paragraph", "Some *text*.\n", 64, true},
                      Bounded{"paragraph_over_the_bound", "Some *text*.\n", 20, false},
                      Bounded{"ordinary_table", table(5, 20), 4096, true},
                      Bounded{"wide_table", table(2000, 50000), 64 << 20, false},
                      Bounded{"wide_table_in_a_quote", table(2000, 50000, "> "), 64 << 20, false},
                      Bounded{"wide_table_indented", table(2000, 50000, "  "), 64 << 20, false},
                      Bounded{"thematic_breaks_are_no_table", std::string(2000, '-') + "\n" + std::string(50000, 'x'),
                              1 << 20, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tavio
