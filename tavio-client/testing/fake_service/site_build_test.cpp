// The pages a build of the fake service makes, as the client's own page
// cache and forward sync take them: a real bound folder, index.db, syncer
// and HTTP over loopback.
#include <gtest/gtest.h>

#include "html/dom.h"
#include "schema/project_context.h"
#include "sync_test_fixture.h"

namespace tavio {
namespace {

constexpr std::string_view kHome = "# Home {.text-4xl}\n\nFirst paragraph.\n\nSecond paragraph.\n\nThird paragraph.\n";

// The inner HTML of every element with an id and a source file, by id.
std::map<std::string, std::string> mapped_elements(std::string_view page) {
  auto document = html::parse_document(page).value();
  std::map<std::string, std::string> found;
  html::visit_elements(*document, [&](html::Node& node) {
    if (node.attribute("data-source-file") == nullptr) return false;
    std::string inner;
    for (const auto& child : node.children) inner += html::serialize(*child);
    found[*node.attribute("id")] = inner;
    return false;
  });
  return found;
}

class SiteBuildTest : public SyncTest {
 protected:
  SiteBuildTest() { service_.set_render_builds(true); }

  void build() {
    auto request = build_default_project_context(root(), user_id_);
    ASSERT_TRUE(request) << request.error().chain();
    auto job = api_->trigger_build(*request);
    ASSERT_TRUE(job) << job.error().chain();
  }

  std::string site_page(std::string_view path) {
    auto page = api_->get_site_page(path);
    EXPECT_TRUE(page) << page.error().chain();
    return page ? *page : "";
  }
};

TEST_F(SiteBuildTest, AnEditCarriedForwardIntoTheBuiltPageMatchesTheNextBuild) {
  index_files({{"index.md", std::string(kHome)}});
  auto syncer = make_syncer();
  ASSERT_TRUE(syncer->seed_source_cache());
  ASSERT_TRUE(syncer->sync_all());
  build();
  // The editor's read caches the page clean, as get_site_page does.
  ASSERT_TRUE(open_index().upsert_html_page("site", "index.html", site_page("index.html"), false));

  const std::string edited = "# Home {.text-4xl}\n\nFirst paragraph.\n\nSecond paragraph, edited.\n\nThird paragraph.\n";
  folder_.write("index.md", edited);
  std::vector<std::filesystem::path> changed{root() / "index.md"};
  ASSERT_TRUE(open_index().full_scan());
  ASSERT_TRUE(syncer->forward_sync(changed));
  auto cached = open_index().html_page("site", "index.html");
  ASSERT_TRUE(cached && *cached);
  EXPECT_TRUE((*cached)->dirty);
  std::map<std::string, std::string> forwarded = mapped_elements((*cached)->content);
  auto moved = open_index().chunk_manifest();
  ASSERT_TRUE(moved && *moved);

  // The service builds the edited source afresh: the same elements, the same
  // chunks, as the client's forward sync made them.
  ASSERT_TRUE(syncer->sync_all());
  build();
  std::map<std::string, std::string> rebuilt = mapped_elements(site_page("index.html"));
  EXPECT_EQ(forwarded, rebuilt);
  ASSERT_EQ(rebuilt.size(), 4u);
  auto fresh = api_->get_chunk_manifest();
  ASSERT_TRUE(fresh) << fresh.error().chain();
  EXPECT_EQ((*moved)->chunks, fresh->chunks);
  bool found = false;
  for (const auto& [id, inner] : forwarded) found = found || inner == "<p>Second paragraph, edited.</p>\n";
  EXPECT_TRUE(found);
}

TEST_F(SiteBuildTest, EachBuildGivesTheManifestItsIdAndANewVersion) {
  index_files({{"index.md", std::string(kHome)}, {"notes.txt", "not a page"}});
  ASSERT_TRUE(make_syncer()->sync_all());
  build();
  auto first = api_->get_chunk_manifest();
  build();
  auto second = api_->get_chunk_manifest();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->version + 1, second->version);
  EXPECT_NE(first->buildId, second->buildId);
  EXPECT_EQ(first->chunks, second->chunks);
  auto publish = api_->publish();
  ASSERT_TRUE(publish) << publish.error().chain();
  EXPECT_EQ(publish->build_id, second->buildId);
  // Text sources that are not Markdown make no page.
  EXPECT_EQ(service_.site_pages().size(), 1u);
}

// The editor's save of the built page: the third paragraph edited.
constexpr std::string_view kEdited = "Third paragraph, <b>edited</b> in the editor.";

// An edit the client pushed stays on its block in the next build while the
// block reads as it did, and only then, wherever the block now stands.
TEST_F(SiteBuildTest, APushedEditStaysOnItsBlockWhileTheBlockReadsTheSame) {
  struct Case {
    std::string name;
    std::string text;  // the source when the page is pushed and built again
    bool kept;
  };
  const Case cases[] = {
      {"another block changed", "# Home {.text-4xl}\n\nFirst paragraph.\n\nSecond, changed.\n\nThird paragraph.\n",
       true},
      {"a block before it removed", "# Home {.text-4xl}\n\nSecond paragraph.\n\nThird paragraph.\n", true},
      {"a block before it added",
       "# Home {.text-4xl}\n\nNew.\n\nFirst paragraph.\n\nSecond paragraph.\n\nThird paragraph.\n", true},
      {"its own block changed", "# Home {.text-4xl}\n\nFirst paragraph.\n\nSecond paragraph.\n\nThird, changed.\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.set_site_page("index.html", "");  // no edit left from the case before
    index_files({{"index.md", std::string(kHome)}});
    ASSERT_TRUE(make_syncer()->sync_all());
    build();
    std::string page = site_page("index.html");
    const auto at = page.find("Third paragraph.");
    ASSERT_NE(at, std::string::npos) << page;
    page.replace(at, std::string_view("Third paragraph.").size(), kEdited);

    // The source changed on the service before the page came back.
    index_files({{"index.md", c.text}});
    ASSERT_TRUE(make_syncer()->sync_all());
    ASSERT_TRUE(api_->save_site_page("index.html", page));
    build();
    const std::string rebuilt = site_page("index.html");
    EXPECT_EQ(rebuilt.find(kEdited) != std::string::npos, c.kept) << rebuilt;
    for (std::string_view block : {"New.", "Second, changed.", "Third, changed."}) {
      if (c.text.find(block) != std::string::npos) {
        EXPECT_NE(rebuilt.find(block), std::string::npos) << rebuilt;
      }
    }
    EXPECT_EQ(rebuilt.find("First paragraph.") != std::string::npos,
              c.text.find("First paragraph.") != std::string::npos)
        << rebuilt;
  }
}

}  // namespace
}  // namespace tavio
