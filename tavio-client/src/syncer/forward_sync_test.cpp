#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "base/file_limits.h"
#include "base/log.h"
#include "base/sha256.h"
#include "html/dom.h"
#include "json/record.h"
#include "sync_test_fixture.h"
#include "syncer/text_change.h"

namespace tavio {
namespace {

constexpr const char* kChunkManifestPath = "/api/sync/chunk-manifest";
constexpr const char* kSourceKey = "docs/guide.md";
// Three chunks of ten bytes each.
constexpr const char* kOldText = "Alpha one\nBravo two\nCharlie 3\n";

// The chunks of a build of the texts (by file key), each holding its range of them.
std::string chunk_manifest_json(std::vector<std::tuple<std::string, std::string, uint64_t, uint64_t>> chunks,
                                const std::map<std::string, std::string>& built = {{kSourceKey, kOldText}}) {
  ChunkManifest manifest{.version = 1, .buildId = "b1", .builtAt = "2026-12-01T00:00:00Z", .chunks = {}};
  for (auto& [id, file, start, end] : chunks) {
    auto text = built.find(file);
    std::string content = text == built.end() ? "" : byte_range_text(text->second, start, end);
    manifest.chunks[id] = ChunkInfo{file, start, end, std::move(content)};
  }
  return json::encode(manifest);
}

std::string page(std::string_view body) { return "<html><head></head><body>" + std::string(body) + "</body></html>"; }

// The one warning of a skipped source or page: no requirement words it, so
// it is pinned by the text fixed at its start (if any) and what it names.
struct Warning {
  const char* fixed_start;
  std::vector<std::string> names;
};

void expect_one_warning(const log::Capture& capture, const Warning& expected) {
  auto warnings = capture.messages(log::Level::Warn, "tavio_client::syncer");
  ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
  EXPECT_TRUE(warnings[0].starts_with(expected.fixed_start)) << warnings[0];
  for (const std::string& name : expected.names) EXPECT_NE(warnings[0].find(name), std::string::npos) << warnings[0];
}

class ForwardSyncTest : public SyncTest {
 protected:
  // The source as the service last built it, cached, with pages built from it.
  void set_up_source(std::string_view old_text = kOldText) {
    index_files({{"docs/Guide.md", std::string(old_text)}});
    Indexer index = open_index();
    ASSERT_TRUE(index.upsert_source_cache(kSourceKey, old_text, sha256_hex(old_text)));
    // The service holds the pages as cached.
    const std::string home = page("<div id=\"c0\"><p>Alpha one</p>\n</div><div id=\"c1\"><p>Bravo two</p>\n</div>");
    const std::string other = page("<p id='c1'>untouched</p>");
    const std::string site = page("<section id=\"c2\"><p>Charlie 3</p>\n</section>");
    ASSERT_TRUE(index.upsert_html_page("pages", "/index.html", home, false));
    ASSERT_TRUE(index.upsert_html_page("pages", "/other.html", other, false));
    ASSERT_TRUE(index.upsert_html_page("site", "/home", site, false));
    service_.set_html_page("/index.html", home);
    service_.set_html_page("/other.html", other);
    service_.set_site_page("/home", site);
    service_.set_chunk_manifest(chunk_manifest_json(
        {{"c0", kSourceKey, 0, 10}, {"c1", kSourceKey, 10, 20}, {"c2", kSourceKey, 20, 30}},
        {{kSourceKey, std::string(old_text)}}));
  }

  // The client holds the manifest of the service's latest build.
  void store_service_manifest() {
    auto manifest = api_->get_chunk_manifest();
    ASSERT_TRUE(manifest) << manifest.error().chain();
    ASSERT_TRUE(open_index().save_chunk_manifest(*manifest));
  }

  // The editor's save of the home page, as cache_site_page stores it.
  void save_in_editor(std::string_view body) {
    ASSERT_TRUE(open_index().upsert_html_page("pages", "/index.html", page(body), true));
  }

  Result<void> edit_and_forward(Syncer& syncer, std::string_view new_text) {
    folder_.write("docs/Guide.md", new_text);
    std::vector<std::filesystem::path> paths{root() / "docs/Guide.md"};
    KeyResolver pass(root());
    return syncer.forward_sync(paths, pass);
  }

  ChunkManifest stored_manifest() {
    auto manifest = open_index().chunk_manifest();
    EXPECT_TRUE(manifest && *manifest);
    return manifest && *manifest ? **manifest : ChunkManifest{};
  }

  HtmlPageRecord stored_page(std::string_view ns, std::string_view path) {
    auto record = open_index().html_page(ns, path);
    EXPECT_TRUE(record && *record) << path;
    return record && *record ? **record : HtmlPageRecord{};
  }

  std::string cached_source() {
    auto entry = open_index().source_cache_entry(kSourceKey);
    EXPECT_TRUE(entry && *entry);
    return entry && *entry ? (*entry)->content : "";
  }

  std::pair<uint64_t, uint64_t> range(const ChunkManifest& manifest, const std::string& id) {
    const ChunkInfo& chunk = manifest.chunks.at(id);
    return {chunk.start, chunk.end};
  }
};

TEST_F(ForwardSyncTest, InsertionInsideAChunkRewritesPagesAndMovesChunks) {
  set_up_source();
  auto syncer = make_syncer();
  const std::string new_text = "Alpha one\nNEW Bravo two\nCharlie 3\n";  // 4 bytes at offset 10
  ASSERT_TRUE(edit_and_forward(*syncer, new_text));

  ChunkManifest manifest = stored_manifest();
  EXPECT_EQ(range(manifest, "c0"), (std::pair<uint64_t, uint64_t>{0, 10}));
  EXPECT_EQ(range(manifest, "c1"), (std::pair<uint64_t, uint64_t>{10, 24}));
  EXPECT_EQ(range(manifest, "c2"), (std::pair<uint64_t, uint64_t>{24, 34}));
  EXPECT_EQ(manifest.chunks.at("c1").content, "NEW Bravo two\n");
  EXPECT_EQ(manifest.buildId, "b1");

  HtmlPageRecord index_page = stored_page("pages", "/index.html");
  EXPECT_TRUE(index_page.dirty);
  EXPECT_EQ(index_page.content,
            page("<div id=\"c0\"><p>Alpha one</p>\n</div><div id=\"c1\"><p>NEW Bravo two</p>\n</div>"));
  // The chunk moved, its text did not change: its page is not rewritten.
  HtmlPageRecord site_page = stored_page("site", "/home");
  EXPECT_FALSE(site_page.dirty);
  EXPECT_EQ(site_page.content, page("<section id=\"c2\"><p>Charlie 3</p>\n</section>"));

  // Single-quoted ids fail the quick text test: the page is neither parsed nor written.
  HtmlPageRecord other = stored_page("pages", "/other.html");
  EXPECT_FALSE(other.dirty);
  EXPECT_EQ(other.content, page("<p id='c1'>untouched</p>"));

  EXPECT_EQ(cached_source(), new_text);
  // The rewritten page is the service's copy, read again; the build it
  // belongs to is checked before and after.
  EXPECT_EQ(service_.journal("GET", "/api/sync/html-page").size(), 1u);
  EXPECT_EQ(service_.journal("GET", kChunkManifestPath).size(), 2u);
}

// The elements of the edited source whose stretch reads as a moved chunk's
// old stretch, in the editor's units, get its new one; any other is left
// as the service wrote it.
TEST_F(ForwardSyncTest, SourceStretchesOfMovedChunksFollowTheEdit) {
  struct Element {
    const char* name;
    std::string id;
    const char* file;
    std::string start, end;
    std::string moved_start, moved_end;
  };
  const Element elements[] = {
      {"the edited block", "c0", kSourceKey, "0", "10", "0", "14"},
      {"a block after it", "c1", kSourceKey, "10", "20", "14", "24"},
      {"the last block", "c2", kSourceKey, "20", "30", "24", "34"},
      {"a block of another source", "o1", "docs/other.md", "10", "20", "10", "20"},
      {"a stretch no chunk had", "x1", kSourceKey, "11", "20", "11", "20"},
      {"a stretch in another unit", "x2", kSourceKey, "010", "020", "010", "020"},
  };
  std::string body;
  for (const Element& e : elements) {
    body += fmt::format(R"(<div id="{}" data-source-file="{}" data-source-start="{}" data-source-end="{}">x</div>)",
                        e.id, e.file, e.start, e.end);
  }
  set_up_source();
  const std::string mapped = page(body);
  const std::string elsewhere = page(R"(<div data-source-file="docs/other.md" data-source-start="10" )"
                                     R"(data-source-end="20">x</div>)");
  {
    Indexer index = open_index();
    ASSERT_TRUE(index.upsert_html_page("pages", "/mapped.html", mapped, false));
    ASSERT_TRUE(index.upsert_html_page("pages", "/elsewhere.html", elsewhere, false));
  }
  service_.set_html_page("/mapped.html", mapped);
  service_.set_html_page("/elsewhere.html", elsewhere);

  auto syncer = make_syncer();
  ASSERT_TRUE(edit_and_forward(*syncer, "Alpha XXXXone\nBravo two\nCharlie 3\n"));

  HtmlPageRecord rewritten = stored_page("pages", "/mapped.html");
  EXPECT_TRUE(rewritten.dirty);
  auto document = html::parse_document(rewritten.content);
  ASSERT_TRUE(document);
  for (const Element& e : elements) {
    SCOPED_TRACE(e.name);
    html::Node* element = html::find_first_element(**document, [&](const html::Node& n) {
      const std::string* id = n.attribute("id");
      return id != nullptr && *id == e.id;
    });
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(*element->attribute("data-source-start"), e.moved_start);
    EXPECT_EQ(*element->attribute("data-source-end"), e.moved_end);
  }
  // A page with nothing of the edited source to move is left as it was.
  HtmlPageRecord untouched = stored_page("pages", "/elsewhere.html");
  EXPECT_FALSE(untouched.dirty);
  EXPECT_EQ(untouched.content, elsewhere);
}

// A page saved through another connection (the visual editor) while the
// sources are handled keeps that save: the rewrite was made from the older
// content and must not replace it.
TEST_F(ForwardSyncTest, APageSavedMeanwhileKeepsThatSave) {
  set_up_source();
  folder_.write("notes.md", "no cached text yet");
  // Caching the first source happens after the pages were read: the editor's
  // save lands right then.
  ASSERT_TRUE(open_db().execute(
      "CREATE TRIGGER editor_save AFTER INSERT ON source_cache WHEN NEW.path = 'notes.md' BEGIN "
      "UPDATE html_pages SET content = 'saved in the editor', dirty = 1 "
      "WHERE namespace = 'pages' AND path = '/index.html'; END"));
  auto syncer = make_syncer();
  folder_.write("docs/Guide.md", "Alpha one\nNEW Bravo two\nCharlie 3\n");
  std::vector<std::filesystem::path> paths{root() / "notes.md", root() / "docs/Guide.md"};
  KeyResolver pass(root());
  ASSERT_TRUE(syncer->forward_sync(paths, pass));

  HtmlPageRecord saved = stored_page("pages", "/index.html");
  EXPECT_EQ(saved.content, "saved in the editor");
  EXPECT_TRUE(saved.dirty);
  EXPECT_EQ(stored_page("site", "/home").content, page("<section id=\"c2\"><p>Charlie 3</p>\n</section>"));
  EXPECT_EQ(range(stored_manifest(), "c1"), (std::pair<uint64_t, uint64_t>{10, 24}));
}

// A manifest whose chunks do not hold the text the source had before the
// edit cannot say where the edit lies: no chunk moves, no page is
// rewritten, and the build brings the edit.
TEST_F(ForwardSyncTest, ChunksThatDoNotHoldTheCachedTextLeaveTheEditToABuild) {
  // The manifest describes 30 bytes, the cached text holds 20.
  set_up_source("Alpha one\nBravo two\n");
  service_.set_chunk_manifest(chunk_manifest_json({{"c0", kSourceKey, 0, 10}, {"c1", kSourceKey, 10, 20},
                                                   {"c2", kSourceKey, 20, 30}}));
  ManualClock clock;
  auto syncer = make_syncer(root(), clock.now());
  ASSERT_TRUE(edit_and_forward(*syncer, "Alpha one\nBravo!\n"));

  ChunkManifest manifest = stored_manifest();
  EXPECT_EQ(range(manifest, "c1"), (std::pair<uint64_t, uint64_t>{10, 20}));
  EXPECT_EQ(range(manifest, "c2"), (std::pair<uint64_t, uint64_t>{20, 30}));
  EXPECT_FALSE(stored_page("pages", "/index.html").dirty);
  EXPECT_EQ(cached_source(), "Alpha one\nBravo!\n");
  clock.advance(std::chrono::seconds(30));
  auto job = syncer->maybe_trigger_architect();
  ASSERT_TRUE(job) << job.error().chain();
  EXPECT_TRUE(job->has_value());
}

// A line deleted whose first word the next line shares: the change found
// between the texts starts inside the one chunk and ends inside the next,
// and neither element may show its piece of a block.
TEST_F(ForwardSyncTest, AnEditAcrossTheEndOfAChunkIsLeftToABuild) {
  set_up_source("Alpha one\nAlpha two\nCharlie 3\n");
  const HtmlPageRecord before = stored_page("pages", "/index.html");
  ManualClock clock;
  auto syncer = make_syncer(root(), clock.now());
  ASSERT_TRUE(edit_and_forward(*syncer, "Alpha two\nCharlie 3\n"));

  const HtmlPageRecord after = stored_page("pages", "/index.html");
  EXPECT_EQ(after.content, before.content);
  EXPECT_FALSE(after.dirty);
  EXPECT_EQ(cached_source(), "Alpha two\nCharlie 3\n");
  ChunkManifest manifest = stored_manifest();
  EXPECT_EQ(range(manifest, "c0"), (std::pair<uint64_t, uint64_t>{0, 10}));
  EXPECT_EQ(range(manifest, "c1"), (std::pair<uint64_t, uint64_t>{10, 20}));
  clock.advance(std::chrono::seconds(30));
  auto job = syncer->maybe_trigger_architect();
  ASSERT_TRUE(job) << job.error().chain();
  EXPECT_TRUE(job->has_value());
}

// An element whose chunk's text the edit leaves as it was keeps what the
// page holds, an edit saved in the editor too; a chunk whose text changed
// is rendered from the new text. Where that chunk's element held an
// editor's edit, the source wins, and the warning names the page and the
// chunk.
TEST_F(ForwardSyncTest, EditorEditsOutsideTheChangeAreKeptAndOneInsideItGivesWay) {
  struct Case {
    const char* name;
    const char* saved;
    const char* forwarded;
    std::optional<std::string> warning;
  };
  const Case cases[] = {
      {"an edit of a chunk the change leaves alone",
       "<div id=\"c0\"><p>Alpha, <b>edited</b> in the editor</p></div><div id=\"c1\"><p>Bravo two</p>\n</div>",
       "<div id=\"c0\"><p>Alpha, <b>edited</b> in the editor</p></div><div id=\"c1\"><p>Bravo 2</p>\n</div>",
       std::nullopt},
      {"an edit of the chunk the change changes",
       "<div id=\"c0\"><p>Alpha one</p>\n</div><div id=\"c1\"><p>Bravo, edited</p></div>",
       "<div id=\"c0\"><p>Alpha one</p>\n</div><div id=\"c1\"><p>Bravo 2</p>\n</div>",
       "Cached page /index.html held an edit of chunk c1; the edited source replaces it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_up_source();
    ASSERT_TRUE(open_db().execute("DELETE FROM chunk_manifest"));
    store_service_manifest();
    save_in_editor(c.saved);
    auto syncer = make_syncer();
    log::Capture capture;
    ASSERT_TRUE(edit_and_forward(*syncer, "Alpha one\nBravo 2\nCharlie 3\n"));

    HtmlPageRecord home = stored_page("pages", "/index.html");
    EXPECT_TRUE(home.dirty);
    EXPECT_EQ(home.content, page(c.forwarded));
    auto warnings = capture.messages(log::Level::Warn, "tavio_client::syncer");
    EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{*c.warning} : std::vector<std::string>{});
  }
}

// Text that no chunk takes can reach the site only through a build: the
// edit records a change, and the build follows once the folder is quiet.
TEST_F(ForwardSyncTest, TextNoChunkCoversAsksForABuild) {
  struct Case {
    const char* name;
    const char* new_text;
    bool builds;
  };
  const Case cases[] = {
      {"a block appended after every chunk", "Alpha one\nBravo two\nCharlie 3\n\nDelta four\n", true},
      {"a word added at the end of the last chunk", "Alpha one\nBravo two\nCharlie 3 and 4\n", true},
      {"text inserted inside a chunk", "Alpha one\nBravo, two\nCharlie 3\n", false},
      {"only white space appended", "Alpha one\nBravo two\nCharlie 3\n\n\n", false},
      {"text deleted", "Alpha one\nCharlie 3\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last chunk ends at its last letter, as a build's blocks do.
    const std::string built = "Alpha one\nBravo two\nCharlie 3\n";
    set_up_source(built);
    service_.set_chunk_manifest(chunk_manifest_json(
        {{"c0", kSourceKey, 0, 10}, {"c1", kSourceKey, 10, 20}, {"c2", kSourceKey, 20, 29}}, {{kSourceKey, built}}));
    ASSERT_TRUE(open_db().execute("DELETE FROM chunk_manifest"));
    ManualClock clock;
    auto syncer = make_syncer(root(), clock.now());
    const std::size_t builds_before = service_.build_requests().size();
    ASSERT_TRUE(edit_and_forward(*syncer, c.new_text));
    clock.advance(std::chrono::seconds(30));
    auto job = syncer->maybe_trigger_architect();
    ASSERT_TRUE(job) << job.error().chain();
    EXPECT_EQ(job->has_value(), c.builds);
    EXPECT_EQ(service_.build_requests().size() - builds_before, c.builds ? 1u : 0u);
  }
}

TEST_F(ForwardSyncTest, ChunkEndingInsideACharacterGetsAReplacementCharacter) {
  const std::string built = "Alpha one\nCaf\xC3\xA9 au lait\n";
  set_up_source(built);
  // c1 ends after the first byte of the two-byte letter.
  service_.set_chunk_manifest(chunk_manifest_json({{"c1", kSourceKey, 10, 14}}, {{kSourceKey, built}}));
  auto syncer = make_syncer();
  ASSERT_TRUE(edit_and_forward(*syncer, "Alpha one!\nCaf\xC3\xA9 au lait\n"));

  ChunkManifest manifest = stored_manifest();
  EXPECT_EQ(range(manifest, "c1"), (std::pair<uint64_t, uint64_t>{11, 15}));
  EXPECT_EQ(manifest.chunks.at("c1").content, "Caf\xEF\xBF\xBD");
}

TEST_F(ForwardSyncTest, ChunkOfAFileThatDiffersOnlyInCaseIsLeftAlone) {
  set_up_source();
  service_.set_chunk_manifest(chunk_manifest_json({{"c0", "Docs/Guide.md", 0, 10}}));
  auto syncer = make_syncer();
  ASSERT_TRUE(edit_and_forward(*syncer, "Alpha one!\nBravo two\nCharlie 3\n"));
  EXPECT_EQ(range(stored_manifest(), "c0"), (std::pair<uint64_t, uint64_t>{0, 10}));
  EXPECT_FALSE(stored_page("pages", "/index.html").dirty);
  EXPECT_EQ(cached_source(), "Alpha one!\nBravo two\nCharlie 3\n");
}

TEST_F(ForwardSyncTest, WithoutCachedSourceOnlyTheCacheIsWritten) {
  index_files({{"docs/Guide.md", kOldText}});
  service_.set_chunk_manifest(chunk_manifest_json({{"c0", kSourceKey, 0, 10}}));
  auto syncer = make_syncer();
  log::Capture capture;
  ASSERT_TRUE(edit_and_forward(*syncer, "Changed\n"));
  EXPECT_TRUE(capture.contains(log::Level::Debug, "tavio_client::syncer",
                               "No cached HTML pages available for forward sync"));
  EXPECT_EQ(cached_source(), "Changed\n");
  EXPECT_EQ(range(stored_manifest(), "c0"), (std::pair<uint64_t, uint64_t>{0, 10}));
}

TEST_F(ForwardSyncTest, ManifestUnavailableCachesSourcesAndSucceeds) {
  set_up_source();
  service_.script("GET", kChunkManifestPath, {.reply = testing::Reply{.status = 500, .body = "down"}});
  auto syncer = make_syncer();
  log::Capture capture;
  ASSERT_TRUE(edit_and_forward(*syncer, "Alpha one\nNEW Bravo two\nCharlie 3\n"));
  auto warnings = capture.messages(log::Level::Warn, "tavio_client::syncer");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Chunk manifest unavailable: ")) << warnings[0];
  EXPECT_EQ(cached_source(), "Alpha one\nNEW Bravo two\nCharlie 3\n");
  EXPECT_FALSE(stored_page("pages", "/index.html").dirty);
  auto manifest = open_index().chunk_manifest();
  ASSERT_TRUE(manifest);
  EXPECT_FALSE(*manifest);
}

// Where the forward sync cannot rewrite the service's current copy of a
// page that shows the edit, it leaves the page as it is and the build
// brings the edit.
TEST_F(ForwardSyncTest, AnEditThatCannotReachThePageIsLeftToABuild) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::string b1 = chunk_manifest_json({{"c0", kSourceKey, 0, 10}, {"c1", kSourceKey, 10, 20},
                                              {"c2", kSourceKey, 20, 30}});
  const Case cases[] = {
      {"the page cannot be read again",
       [this] {
         service_.script("GET", "/api/sync/html-page", {.reply = testing::Reply{.status = 500, .body = "down"}});
       }},
      {"the service built again while the page was read",
       [&] {
         store_service_manifest();
         std::string next = b1;
         next.replace(next.find("\"b1\""), 4, "\"b2\"");
         service_.set_chunk_manifest(next);
         // The first look still finds the build the page was read for.
         service_.script("GET", kChunkManifestPath,
                           {.reply = testing::Reply{.status = 200,
                                                    .body = R"({"success":true,"data":{"manifest":)" + b1 + "}}"}});
       }},
      {"an editor's save made on the build before",
       [this] {
         ChunkManifest older = *json::decode<ChunkManifest>(
             chunk_manifest_json({{"c0", kSourceKey, 0, 10}, {"c1", kSourceKey, 10, 20}}));
         older.buildId = "b0";
         ASSERT_TRUE(open_index().save_chunk_manifest(older));
         save_in_editor("<div id=\"c0\"><p>Alpha one</p>\n</div><div id=\"c1\"><p>Bravo, edited</p></div>");
       }},
      {"no page is cached",
       [this] { ASSERT_TRUE(open_db().execute("DELETE FROM html_pages")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_up_source();
    ASSERT_TRUE(open_db().execute("DELETE FROM chunk_manifest"));
    c.arrange();
    const auto home = [&] {
      auto page = open_index().html_page("pages", "/index.html");
      EXPECT_TRUE(page);
      return page && *page ? std::optional(std::pair((*page)->content, (*page)->dirty)) : std::nullopt;
    };
    const auto before = home();
    ManualClock clock;
    auto syncer = make_syncer(root(), clock.now());
    ASSERT_TRUE(edit_and_forward(*syncer, "Alpha one\nNEW Bravo two\nCharlie 3\n"));

    EXPECT_EQ(home(), before);
    EXPECT_EQ(cached_source(), "Alpha one\nNEW Bravo two\nCharlie 3\n");
    clock.advance(std::chrono::seconds(30));
    auto job = syncer->maybe_trigger_architect();
    ASSERT_TRUE(job) << job.error().chain();
    EXPECT_TRUE(job->has_value());
    service_.clear_scripts();
  }
}

// A new text of the guide that no sync should spend its memory on.
struct HostileSource {
  const char* name;
  std::string (*text)();
  Warning warning;
};

// A tag soup on which Debian's libgumbo aborts the process.
constexpr const char* kParserAbort = "<table><svg><select><desc><select><thead>";

// 12 KB whose table rows the parser would pad to 2,000 cells each.
std::string nested_divs(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<div>";
  return text;
}

std::string wide_table() {
  std::string text = "|";
  for (int i = 0; i < 2000; ++i) text += "a|";
  text += "\n|";
  for (int i = 0; i < 2000; ++i) text += "-|";
  text += "\n";
  while (text.size() < 12000) text += "x\n";
  return text;
}

class HostileSourceTest : public ForwardSyncTest, public ::testing::WithParamInterface<HostileSource> {
 protected:
  // A second source, edited in the same sync, that must still go through.
  void set_up_notes() {
    folder_.write("notes.md", "Old notes\n");
    ASSERT_TRUE(open_index().full_scan());
    Indexer index = open_index();
    ASSERT_TRUE(index.upsert_source_cache("notes.md", "Old notes\n", sha256_hex("Old notes\n")));
    const std::string notes = page("<div id=\"n0\"><p>Old notes</p>\n</div>");
    ASSERT_TRUE(index.upsert_html_page("pages", "/notes.html", notes, false));
    service_.set_html_page("/notes.html", notes);
    service_.set_chunk_manifest(chunk_manifest_json({{"c0", kSourceKey, 0, 10},
                                                     {"c1", kSourceKey, 10, 20},
                                                     {"c2", kSourceKey, 20, 30},
                                                     {"n0", "notes.md", 0, 10}},
                                                    {{kSourceKey, kOldText}, {"notes.md", "Old notes\n"}}));
  }
};

TEST_P(HostileSourceTest, IsSkippedWithAWarningAndTheOtherSourceGoesOn) {
  set_up_source();
  set_up_notes();
  const std::string before = stored_page("pages", "/index.html").content;
  auto syncer = make_syncer();
  folder_.write("docs/Guide.md", GetParam().text());
  folder_.write("notes.md", "New notes\n");
  std::vector<std::filesystem::path> paths{root() / "docs/Guide.md", root() / "notes.md"};
  log::Capture capture;
  KeyResolver pass(root());
  ASSERT_TRUE(syncer->forward_sync(paths, pass));

  expect_one_warning(capture, GetParam().warning);
  EXPECT_EQ(stored_page("pages", "/index.html").content, before);
  EXPECT_EQ(cached_source(), kOldText);
  ChunkManifest manifest = stored_manifest();
  EXPECT_EQ(range(manifest, "c1"), (std::pair<uint64_t, uint64_t>{10, 20}));
  EXPECT_EQ(stored_page("pages", "/notes.html").content, page("<div id=\"n0\"><p>New notes</p>\n</div>"));
  EXPECT_EQ(manifest.chunks.at("n0").content, "New notes\n");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileSourceTest,
    ::testing::Values(HostileSource{"over_the_size_limit",
                                    [] { return std::string(kOldText) + std::string(kSourceFileLimit, 'x'); },
                                    {"Failed to read docs/guide.md: ", {"4 MiB"}}},
                      HostileSource{"rendering_past_the_growth_limit", [] { return "Alpha one\n" + wide_table(); },
                                    {"", {"docs/guide.md", "16 times"}}},
                      HostileSource{"nesting_past_the_depth_limit", [] { return "Alpha one\n" + nested_divs(80000); },
                                    {"", {"docs/guide.md", "512 deep"}}},
                      HostileSource{"svg_content_the_parser_aborts_on",
                                    [] { return "Alpha one\n" + std::string(kParserAbort); },
                                    {"", {"docs/guide.md", "SVG or MathML", "could abort"}}}),
    [](const auto& p) { return std::string(p.param.name); });

// Pages that would cost too much to rewrite: one of more than 16 MiB, one
// nested 80,000 deep (the parser takes time quadratic in the depth; such a
// page would stall the edit for most of a minute), and one the parser would
// abort the process on; and ones whose rewrite would read back as another page.
struct UnrewritablePage {
  const char* name;
  const char* ns;
  const char* path;
  std::string (*content)();
  Warning warning;
};

class UnrewritablePageTest : public ForwardSyncTest, public ::testing::WithParamInterface<UnrewritablePage> {};

TEST_P(UnrewritablePageTest, IsLeftAsItIsAndOthersAreRewritten) {
  const UnrewritablePage& c = GetParam();
  set_up_source();
  const std::string content = c.content();
  ASSERT_TRUE(open_index().upsert_html_page(c.ns, c.path, content, false));
  auto syncer = make_syncer();
  log::Capture capture;
  ASSERT_TRUE(edit_and_forward(*syncer, "Alpha one\nNEW Bravo two\nCharlie 3\n"));
  expect_one_warning(capture, c.warning);
  EXPECT_EQ(stored_page(c.ns, c.path).content, content);
  EXPECT_NE(stored_page("pages", "/index.html").content.find("NEW Bravo two"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, UnrewritablePageTest,
    ::testing::Values(UnrewritablePage{"over_the_size_limit", "pages", "/huge.html",
                                       [] { return page("<div id=\"c1\">b</div>" + std::string(16 * kMiB, ' ')); },
                                       {"", {"/huge.html", "16 MiB"}}},
                      UnrewritablePage{"nested_past_the_depth_limit", "site", "/deep.html",
                                       [] { return page("<div id=\"c1\">b</div>" + nested_divs(80000)); },
                                       {"", {"/deep.html", "512 deep"}}},
                      UnrewritablePage{"svg_content_the_parser_aborts_on", "pages", "/svg.html",
                                       [] { return page("<div id=\"c1\">b</div>" + std::string(kParserAbort)); },
                                       {"", {"/svg.html", "SVG or MathML", "could abort"}}},
                      UnrewritablePage{"a_tree_no_text_reads_back_to", "site", "/foreign.html",
                                       [] { return page("<div id=\"c1\">b</div><svg></p><foo>"); },
                                       {"", {"/foreign.html", "does not read back as written"}}},
                      UnrewritablePage{"a_table_in_a_p_of_a_quirks_mode_page", "pages", "/quirks.html",
                                       [] {
                                         return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">" +
                                                page("<div id=\"c1\">b</div><p>a<table></table>");
                                       },
                                       {"", {"/quirks.html", "does not read back as written"}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ForwardSyncTest, PathsThatNeedNoWork) {
  set_up_source();
  auto syncer = make_syncer();
  folder_.write("logo.png", "png");
  std::vector<std::filesystem::path> images{root() / "logo.png"};
  KeyResolver pass(root());
  EXPECT_TRUE(syncer->forward_sync(images, pass));

  std::vector<std::filesystem::path> outside{root() / "docs/Guide.md", "/elsewhere/notes.md"};
  auto failed = syncer->forward_sync(outside, pass);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "Path \"/elsewhere/notes.md\" is not under root \"" + root().string() + "\"");

  EXPECT_TRUE(service_.journal("GET", kChunkManifestPath).empty());
  auto manifest = open_index().chunk_manifest();
  ASSERT_TRUE(manifest);
  EXPECT_FALSE(*manifest);
}

}  // namespace
}  // namespace tavio
