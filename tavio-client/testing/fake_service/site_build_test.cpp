// The pages a build of the fake service makes, as the client's own page
// cache and forward sync take them: a real bound folder, index.db, syncer
// and HTTP over loopback.
#include <gtest/gtest.h>

#include "html/dom.h"
#include "markdown/markdown.h"
#include "schema/project_context.h"
#include "syncer/page_sections.h"
#include "sync_test_fixture.h"

namespace tavio {
namespace {

constexpr std::string_view kHeading = "# Home {.text-4xl}";
constexpr std::string_view kFirst = "First paragraph.";
constexpr std::string_view kSecond = "Second paragraph.";
constexpr std::string_view kThird = "Third paragraph.";
constexpr std::string_view kThirdOnDisk = "Third, on disk.";

std::string source_of(std::initializer_list<std::string_view> blocks) {
  std::string text;
  for (std::string_view block : blocks) text += std::string(text.empty() ? "" : "\n\n") + std::string(block);
  return text + "\n";
}

std::string home_source() { return source_of({kHeading, kFirst, kSecond, kThird}); }

// The id and inner HTML of every element with a source file, in page order.
std::vector<std::pair<std::string, std::string>> mapped_elements(std::string_view page) {
  auto document = html::parse_document(page).value();
  std::vector<std::pair<std::string, std::string>> found;
  html::visit_elements(*document, [&](html::Node& node) {
    if (node.attribute("data-source-file") == nullptr) return false;
    std::string inner;
    for (const auto& child : node.children) inner += html::serialize(*child);
    found.emplace_back(*node.attribute("id"), inner);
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
  index_files({{"index.md", home_source()}});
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
  KeyResolver pass(root());
  ASSERT_TRUE(syncer->forward_sync(changed, pass));
  auto cached = open_index().html_page("site", "index.html");
  ASSERT_TRUE(cached && *cached);
  EXPECT_TRUE((*cached)->dirty);
  const auto forwarded = mapped_elements((*cached)->content);
  auto moved = open_index().chunk_manifest();
  ASSERT_TRUE(moved && *moved);

  // The service builds the edited source afresh: the same elements, the same
  // chunks, as the client's forward sync made them.
  ASSERT_TRUE(syncer->sync_all());
  build();
  const auto rebuilt = mapped_elements(site_page("index.html"));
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
  index_files({{"index.md", home_source()}, {"notes.txt", "not a page"}});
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

// The block rendered as the build puts it into its element.
std::string rendered(std::string_view markdown) {
  const std::string page =
      "<!doctype html><div id=\"b\" data-source-file=\"index.md\">" + markdown_to_html(markdown) + "</div>";
  return mapped_elements(page).at(0).second;
}

// What the editor's save puts into an element.
constexpr std::string_view kTyped = "<p>Typed in the <b>editor</b>.</p>";

// An element a push changed was made on its block's text at the push, and
// the next build keeps it while the block reads that way, wherever the block
// now stands; an element the push left as it was, or sent back as the
// rendering of an older text, or that stands on no one block, is built anew.
TEST_F(SiteBuildTest, APushedElementStaysWhileItsBlockReadsAsItDidAtThePush) {
  // By element, in page order: what one push puts there.
  using Push = std::map<std::size_t, std::string>;
  struct Case {
    std::string name;
    std::string pushed_on;  // the source as the service holds it at the pushes
    std::vector<Push> pushes;
    std::string built;  // the source at the next build
    std::vector<std::string> shown;  // the built page's elements
  };
  const std::string home = home_source();
  const std::string third_on_disk = source_of({kHeading, kFirst, kSecond, kThirdOnDisk});
  const std::string typed(kTyped);
  const Case cases[] = {
      {"its block edited on disk, then the element in the editor", third_on_disk, {{{3, typed}}}, third_on_disk,
       {rendered(kHeading), rendered(kFirst), rendered(kSecond), typed}},
      {"its block's disk edit carried to the page, then the element edited in the editor", third_on_disk,
       {{{3, rendered(kThirdOnDisk)}}, {{3, typed}}}, third_on_disk,
       {rendered(kHeading), rendered(kFirst), rendered(kSecond), typed}},
      {"another block edited on disk after the push", home, {{{3, typed}}},
       source_of({kHeading, "First, changed.", kSecond, kThird}),
       {rendered(kHeading), rendered("First, changed."), rendered(kSecond), typed}},
      {"a block before it removed after the push", home, {{{3, typed}}}, source_of({kHeading, kSecond, kThird}),
       {rendered(kHeading), rendered(kSecond), typed}},
      {"a block before it added after the push", home, {{{3, typed}}},
       source_of({kHeading, "New.", kFirst, kSecond, kThird}),
       {rendered(kHeading), rendered("New."), rendered(kFirst), rendered(kSecond), typed}},
      {"a block before it added and its block edited, both before the push",
       source_of({kHeading, "New.", kFirst, kSecond, kThirdOnDisk}), {{{3, typed}}},
       source_of({kHeading, "New.", kFirst, kSecond, kThirdOnDisk}),
       {rendered(kHeading), rendered("New."), rendered(kFirst), rendered(kSecond), typed}},
      {"its block edited on disk after the push", home, {{{3, typed}}},
       source_of({kHeading, kFirst, kSecond, "Third, changed."}),
       {rendered(kHeading), rendered(kFirst), rendered(kSecond), rendered("Third, changed.")}},
      {"an untouched element of a block edited on disk", third_on_disk, {{{1, typed}}}, third_on_disk,
       {rendered(kHeading), typed, rendered(kSecond), rendered(kThirdOnDisk)}},
      {"the rendering of its block's older text sent back", third_on_disk,
       {{{3, rendered(kThirdOnDisk)}}, {{1, typed}, {3, rendered(kThird)}}}, third_on_disk,
       {rendered(kHeading), typed, rendered(kSecond), rendered(kThirdOnDisk)}},
      {"its block edited and a block added beside it: it stands on no one block",
       source_of({kHeading, kFirst, kSecond, "New.", kThirdOnDisk}), {{{3, typed}}},
       source_of({kHeading, kFirst, kSecond, "New.", kThirdOnDisk}),
       {rendered(kHeading), rendered(kFirst), rendered(kSecond), rendered("New."), rendered(kThirdOnDisk)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.set_site_page("index.html", "");  // no edit left from the case before
    index_files({{"index.md", home}});
    ASSERT_TRUE(make_syncer()->sync_all());
    build();
    index_files({{"index.md", c.pushed_on}});
    ASSERT_TRUE(make_syncer()->sync_all());
    for (const Push& push : c.pushes) {
      const std::string page = site_page("index.html");
      const auto elements = mapped_elements(page);
      std::map<std::string, std::string> sections;
      for (const auto& [at, html] : push) sections[elements.at(at).first] = html;
      auto edited = replace_sections_by_id(page, sections);
      ASSERT_TRUE(edited && *edited);
      ASSERT_TRUE(api_->save_site_page("index.html", **edited));
    }
    index_files({{"index.md", c.built}});
    ASSERT_TRUE(make_syncer()->sync_all());
    build();
    std::vector<std::string> shown;
    for (const auto& [id, inner] : mapped_elements(site_page("index.html"))) shown.push_back(inner);
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
}  // namespace tavio
