#include "fake_service/site_render.h"

#include <gtest/gtest.h>

#include "fake_service/markdown_blocks.h"
#include "html/dom.h"
#include "markdown/markdown.h"

namespace tavio::testing::fake {
namespace {

std::string inner_html(const html::Node& element) {
  std::string out;
  for (const auto& child : element.children) out += html::serialize(*child);
  return out;
}

// Every element of the page that carries an id, with its source attributes.
struct Element {
  std::string id, file, start, end, inner;
};

std::vector<Element> mapped_elements(std::string_view page) {
  auto document = html::parse_document(page).value();
  std::vector<Element> found;
  html::visit_elements(*document, [&](html::Node& node) {
    const std::string* file = node.attribute("data-source-file");
    if (file != nullptr) {
      found.push_back({*node.attribute("id"), *file, *node.attribute("data-source-start"),
                       *node.attribute("data-source-end"), inner_html(node)});
    }
    return false;
  });
  return found;
}

TEST(PagePathTest, EachSourceHasThePageOfItsFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"index.md", "index.html"},
      {"blog/index.md", "blog/index.html"},
      {"blog/first-post/index.md", "blog/first-post/index.html"},
      {"blog/notes.md", "blog/notes/index.html"},
      {"readme.md", "readme/index.html"},
      {"my-index.md", "my-index/index.html"},
  };
  for (const auto& [key, page] : cases) EXPECT_EQ(page_path_of(key), page) << key;
}

TEST(MarkdownBlocksTest, TopLevelBlocksAreCutAtTheirOwnText) {
  struct Case {
    std::string text;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"# Title\n\nOne line.\nTwo lines.\n", {"# Title", "One line.\nTwo lines."}},
      {"---\ntitle: Home\n---\n# Title\n", {"# Title"}},
      {"- a\n- b\n\n  still b\n\nAfter.", {"- a\n- b\n\n  still b", "After."}},
      {"```\ncode\n\n\nmore\n```\n\n\n\nEnd\n", {"```\ncode\n\n\nmore\n```", "End"}},
      // As the renderer reads it: a line after a table is one more row of it.
      {"| a | b |\n|---|---|\n| 1 | 2 |\nText\n\nAfter\n", {"| a | b |\n|---|---|\n| 1 | 2 |\nText", "After"}},
      {"Title\n=====\n> quoted\n", {"Title\n=====", "> quoted"}},
      {"", {}},
      {"\n\n  \n", {}},
      // Unicode spaces alone are blank, as the client's renderer takes them.
      {"One\n\n\u3000\u3000\n\n\u1680\n\n\u00A0 \u2003\n\nTwo\n", {"One", "Two"}},
      {"\u3000Indented\n", {"\u3000Indented"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> cut;
    for (const BlockRange& block : markdown_blocks(c.text)) cut.push_back(c.text.substr(block.start, block.end - block.start));
    EXPECT_EQ(cut, c.blocks) << c.text;
  }
}

// The client renders such a paragraph to nothing: an element of its own
// would stay empty.
TEST(SiteRenderTest, AParagraphOfUnicodeSpacesAloneMakesNoElement) {
  for (const char* blank : {"\u3000\u3000", "\u1680", "\u2003\u00A0"}) {
    RenderedSite site = render_site({{"index.md", std::string("One\n\n") + blank + "\n\nTwo\n"}});
    std::vector<Element> elements = mapped_elements(site.pages.at("index.html"));
    EXPECT_EQ(elements.size(), 2u) << site.pages.at("index.html");
    EXPECT_EQ(site.chunks.size(), 2u);
  }
}

// What forward sync and the editor rely on: each element holds exactly the
// rendering of its chunk, the chunk holds exactly its bytes of the source,
// and the element's range counts the editor's characters.
TEST(SiteRenderTest, ElementsHoldTheRenderingOfTheirChunksAndPointAtTheirSource) {
  const std::string source = "---\nclass: p-8\n---\n# Caf\xC3\xA9 {.text-4xl}\n\nEmoji \xF0\x9F\x99\x82 here.\n\n- one\n- two\n";
  RenderedSite site = render_site({{"blog/index.md", source}});

  ASSERT_EQ(site.pages.size(), 1u);
  const std::string& page = site.pages.at("blog/index.html");
  EXPECT_TRUE(page.starts_with("<!doctype html>")) << page;
  EXPECT_NE(page.find("<title>Café</title>"), std::string::npos) << page;
  EXPECT_EQ(page.find("http"), std::string::npos) << "a page links no host: " << page;
  EXPECT_NE(page.find("<main class=\"p-8\">"), std::string::npos) << page;

  std::vector<Element> elements = mapped_elements(page);
  ASSERT_EQ(elements.size(), 3u) << page;
  EXPECT_EQ(site.chunks.size(), 3u);
  // Bytes for the chunks; UTF-16 units, which "é" and the emoji make fewer, for the elements.
  struct Range {
    std::uint64_t start, end;
    std::string element_start, element_end;
  };
  const Range ranges[] = {{19, 38, "19", "37"}, {40, 56, "39", "53"}, {58, 69, "55", "66"}};
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& element = elements[i];
    ASSERT_TRUE(site.chunks.contains(element.id)) << element.id;
    const ChunkInfo& chunk = site.chunks.at(element.id);
    EXPECT_EQ(element.file, "blog/index.md");
    EXPECT_EQ(chunk.file, "blog/index.md");
    EXPECT_EQ(chunk.content, source.substr(chunk.start, chunk.end - chunk.start));
    EXPECT_EQ(element.inner, markdown_to_html(chunk.content)) << element.id;
    EXPECT_EQ((std::pair{chunk.start, chunk.end}), (std::pair{ranges[i].start, ranges[i].end})) << element.id;
    EXPECT_EQ((std::pair{element.start, element.end}), (std::pair{ranges[i].element_start, ranges[i].element_end}))
        << element.id;
  }
  EXPECT_EQ(site.chunks.at(elements[0].id).content, "# Caf\xC3\xA9 {.text-4xl}");
  EXPECT_NE(elements[0].inner.find(R"(class="text-4xl")"), std::string::npos) << elements[0].inner;
}

TEST(SiteRenderTest, ChunkIdsAreStableAndDifferBetweenSources) {
  const std::map<std::string, std::string> sources = {{"index.md", "# A\n\nB\n"}, {"about/index.md", "# A\n\nB\n"}};
  RenderedSite first = render_site(sources);
  RenderedSite again = render_site(sources);
  EXPECT_EQ(first.pages, again.pages);
  EXPECT_EQ(first.chunks.size(), 4u);
}

// A stored page names no host or port of the service: it reads the same
// whichever port the service comes back on, and the same as the client's
// own rendering of the chunk.
TEST(SiteRenderTest, ImageAddressesAreKeptAsTheSourceGivesThem) {
  struct Case {
    std::string key;
    std::string markdown;
    std::string src;
  };
  const Case cases[] = {
      {"index.md", "![x](logo.png)", "logo.png"},
      {"blog/post/index.md", "![x](../logo.png)", "../logo.png"},
      {"blog/index.md", "![x](/images/a%20b.png)", "/images/a%20b.png"},
      {"index.md", "![x](https://example.com/a.png)", "https://example.com/a.png"},
      {"index.md", "<img alt=\"raw\" src=\"raw.png\">", "raw.png"},
  };
  for (const Case& c : cases) {
    RenderedSite site = render_site({{c.key, c.markdown}});
    const std::string& page = site.pages.at(page_path_of(c.key));
    auto document = html::parse_document(page).value();
    html::Node* image = html::find_first_element(*document, [](html::Node& node) { return node.name == "img"; });
    ASSERT_NE(image, nullptr) << c.markdown;
    EXPECT_EQ(*image->attribute("src"), c.src) << c.key << " " << c.markdown;
    EXPECT_NE(page.find(markdown_to_html(c.markdown)), std::string::npos) << page;
  }
}

TEST(SiteRenderTest, AnIndexSourceWinsThePageItSharesWithANamedOne) {
  RenderedSite site = render_site({{"blog/post.md", "Named"}, {"blog/post/index.md", "Index"}});
  ASSERT_EQ(site.pages.size(), 1u);
  EXPECT_NE(site.pages.at("blog/post/index.html").find("<p>Index</p>"), std::string::npos);
  ASSERT_EQ(site.chunks.size(), 1u);
  EXPECT_EQ(site.chunks.begin()->second.file, "blog/post/index.md");
}

}  // namespace
}  // namespace tavio::testing::fake
