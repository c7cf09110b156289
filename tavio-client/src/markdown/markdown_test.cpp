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
  EXPECT_EQ(markdown_to_html("# A *b* {#x}\n"), "<h1 id=\"x\">A <em>b</em></h1>\n");
  EXPECT_EQ(markdown_to_html("# Set {a}\n"), "<h1>Set {a}</h1>\n");  // not an attribute block
  EXPECT_EQ(markdown_to_html("# T {key=\"v w\"}\n"), "<h1>T {key=\u201Cv w\u201D}</h1>\n");
  EXPECT_EQ(markdown_to_html("# T {title=\"a\"}\n"), "<h1 title=\"a\">T</h1>\n");
}

TEST(MarkdownToHtml, LeadingMetadataBlockLeavesNoTrace) {
  EXPECT_EQ(markdown_to_html("---\ntitle: x\n---\n# Body\n"), "<h1>Body</h1>\n");
  EXPECT_EQ(markdown_to_html("+++\ntitle = \"x\"\n+++\nText\n"), "<p>Text</p>\n");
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
