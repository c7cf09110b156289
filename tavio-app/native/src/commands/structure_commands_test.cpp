/*
 * Drives the project structure commands by name with JSON arguments, compares the reply text, and
 * then opens the index database separately to see what was stored. The fixture binds a temporary
 * folder before a case runs, and the first successful read or edit creates the row. Two numbers
 * must not be mixed up here: the document's own "version", which stays 1 in the replies checked,
 * and the row's counter, which an edit answers with. The later cases make the database refuse,
 * lock or garble the row, to pin down when a read still answers and when it fails.
 */
#include "commands/structure_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "command_test_support.h"
#include "indexer/indexer.h"

namespace tavio::app::testing {
namespace {

// What a read generates for an empty table. A first edit starts without these three patterns, so a
// reply matching this text also shows that a read made the row.
constexpr const char* kThreeDefaults =
    R"({"version":1,"globalInstructions":null,"folders":{},"files":{},"ignorePatterns":[".DS_Store","*.draft.md","_page.txt"]})";

class StructureCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { harness.state().current_folder->set(site.path()); }

  // Reads through an index of its own, so it shows what reached the database and not what a
  // command answered. A row must have been saved before: without one the inner optional is empty,
  // and the last line dereferences it.
  StoredProjectStructure stored() {
    auto index = Indexer::open(harness.state().db_path, site.path());
    EXPECT_TRUE(index);
    auto row = index->project_structure();
    EXPECT_TRUE(row && *row);
    return **row;
  }

  CommandHarness harness;
  tavio::testing::TempDir site;
};

TEST_F(StructureCommandsTest, WithoutAFolderNothingIsOpened) {
  // Undoes what SetUp bound. The rejection has to come before the index is opened, since opening
  // creates the file whose absence is checked below.
  harness.state().current_folder->set(std::nullopt);
  EXPECT_EQ(harness.call("get_project_structure"), rejected("No folder selected"));
  EXPECT_EQ(harness.call("add_ignore_pattern", R"({"pattern":"*.tmp"})"), rejected("No folder selected"));
  EXPECT_FALSE(std::filesystem::exists(harness.state().db_path));
}

TEST_F(StructureCommandsTest, ReadingAnEmptyTableStoresTheThreePatternDefaultOnce) {
  log::Capture capture;
  EXPECT_EQ(harness.call("get_project_structure"), ok(kThreeDefaults));
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            std::vector<std::string>{"Auto-generated default project structure"});
  // The generated default is stored like a local edit: counter 1, not yet synced.
  StoredProjectStructure row = stored();
  EXPECT_EQ(row.version, 1);
  EXPECT_FALSE(row.synced);

  // The capture is still running, so the single line counted below covers both reads: the second
  // one finds the row and generates nothing.
  EXPECT_EQ(harness.call("get_project_structure"), ok(kThreeDefaults));
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog).size(), 1u);
}

TEST_F(StructureCommandsTest, AFirstEditStartsFromTheDefaultWithoutPatterns) {
  // No read comes first here. After one, the same call would answer 2 and leave the new pattern
  // beside the three defaults.
  EXPECT_EQ(harness.call("add_ignore_pattern", R"({"pattern":"*.tmp"})"), ok("1"));
  EXPECT_EQ(harness.call("get_project_structure"),
            ok(R"({"version":1,"globalInstructions":null,"folders":{},"files":{},"ignorePatterns":["*.tmp"]})"));
}

TEST_F(StructureCommandsTest, EveryEditRaisesTheCounterAndMarksTheRowUnsynced) {
  // This read stores the default as version 1, which is why the edits below answer 2, 3 and 4. The
  // capture starts after it and so misses its log line.
  ASSERT_EQ(harness.call("get_project_structure"), ok(kThreeDefaults));
  log::Capture capture;
  EXPECT_EQ(harness.call("set_global_instructions", R"({"instructions":"Be brief."})"), ok("2"));
  // Removing a pattern that is not there still saves.
  EXPECT_EQ(harness.call("remove_ignore_pattern", R"({"pattern":"absent"})"), ok("3"));
  EXPECT_EQ(harness.call("ignore_file", R"({"path":"notes/a.md"})"), ok("4"));
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Set global instructions (version 2)", "Removed ignore pattern: absent (version 3)",
                                      "Marked notes/a.md as ignored (version 4)"}));
  StoredProjectStructure row = stored();
  EXPECT_EQ(row.version, 4);
  EXPECT_FALSE(row.synced);
  // The document's own version is not the counter.
  EXPECT_EQ(harness.call("get_project_structure"),
            ok(R"({"version":1,"globalInstructions":"Be brief.","folders":{},)"
               R"("files":{"/notes/a.md":{"instructions":null,"ignore":true}},)"
               R"("ignorePatterns":[".DS_Store","*.draft.md","_page.txt"]})"));
}

TEST_F(StructureCommandsTest, EditsFormKeysWithALeadingSlashOnly) {
  // "docs" and "/docs" share the key "/docs", so the second call replaces the first, and the empty
  // path becomes "/": three calls, two folders. Letter case is kept, so "Docs/A.md" is stored as
  // "/Docs/A.md".
  EXPECT_EQ(harness.call("set_folder_instructions", R"({"path":"docs","instructions":"first"})"), ok("1"));
  EXPECT_EQ(harness.call("set_folder_instructions", R"({"path":"/docs","instructions":"second"})"), ok("2"));
  EXPECT_EQ(harness.call("set_folder_instructions", R"({"path":"","instructions":"root"})"), ok("3"));
  EXPECT_EQ(harness.call("set_file_instructions", R"({"path":"Docs/A.md","instructions":"keep"})"), ok("4"));
  // An empty text is stored as none rather than as an empty string, yet it counts as an edit and
  // raises the counter to 5.
  EXPECT_EQ(harness.call("set_global_instructions", R"({"instructions":""})"), ok("5"));
  ProjectStructure s = stored().structure;
  EXPECT_EQ(s.folders.size(), 2u);
  EXPECT_EQ(s.folders["/docs"].instructions, "second");
  EXPECT_EQ(s.folders["/"].instructions, "root");
  EXPECT_EQ(s.files["/Docs/A.md"].instructions, "keep");
  EXPECT_EQ(s.globalInstructions, std::nullopt);
}

TEST_F(StructureCommandsTest, AMissingArgumentChangesNothing) {
  Reply r = harness.call("set_file_instructions", R"({"path":"a.md"})");
  EXPECT_EQ(r, rejected("invalid args `instructions` for command `set_file_instructions`: "
                        "command set_file_instructions missing required key instructions"));
  auto index = Indexer::open(harness.state().db_path, site.path());
  ASSERT_TRUE(index);
  // The outer result tells whether the read worked, the inner optional whether there is a row.
  // None means the call failed before even a default was saved.
  EXPECT_EQ(index->project_structure().value(), std::nullopt);
}

TEST_F(StructureCommandsTest, ConcurrentEditsNeitherLoseChangesNorShareACounter) {
  constexpr int kCalls = 24;
  std::vector<std::thread> callers;
  // Sized before the threads start, so each one writes an element of its own and nothing is
  // reallocated under them.
  std::vector<Reply> replies(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    callers.emplace_back([&, i] {
      replies[i] = harness.call("add_ignore_pattern", R"({"pattern":"p)" + std::to_string(i) + R"("})");
    });
  }
  for (auto& t : callers) t.join();
  std::set<std::string> counters;
  for (const Reply& r : replies) {
    EXPECT_TRUE(r.ok) << r.json;
    counters.insert(r.json);
  }
  // The set drops duplicates, so 24 entries mean that no two edits answered the same counter. The
  // table starts empty and a first edit brings no default patterns, hence exactly 24 patterns and
  // a final counter of 24.
  EXPECT_EQ(counters.size(), static_cast<size_t>(kCalls));
  EXPECT_EQ(stored().structure.ignorePatterns.size(), static_cast<size_t>(kCalls));
  EXPECT_EQ(stored().version, kCalls);
}

TEST_F(StructureCommandsTest, AFailedSaveStillAnswersTheDefaultButFailsAnEdit) {
  // Opening the index creates the table that the trigger is attached to.
  ASSERT_TRUE(Indexer::open(harness.state().db_path, site.path()));
  run_sql(harness.state().db_path,
          "CREATE TRIGGER refuse BEFORE INSERT ON project_structure BEGIN SELECT RAISE(FAIL, 'disk full'); END");
  log::Capture capture;
  EXPECT_EQ(harness.call("get_project_structure"), ok(kThreeDefaults));
  std::vector<std::string> warnings = capture.messages(log::Level::Warn, kCommandsLog);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Failed to save auto-generated structure: ")) << warnings[0];

  Reply edit = harness.call("add_ignore_pattern", R"({"pattern":"*.tmp"})");
  EXPECT_FALSE(edit.ok);
  EXPECT_TRUE(edit.json.starts_with(R"("Internal error: Failed to save structure: )")) << edit.json;
  // Captured since before the read: neither the unsaved default nor the refused edit may be logged
  // as done.
  EXPECT_TRUE(capture.messages(log::Level::Info, kCommandsLog).empty());
}

// Another program holding index.db's write lock for longer than the busy
// timeout: the default is answered, unsaved, while it holds it.
TEST_F(StructureCommandsTest, AnotherProgramsWriteLockLeavesTheDefaultUnsavedAfterTheBusyTimeout) {
  // Opened and dropped before the lock is taken, because creating the tables needs to write as
  // well.
  ASSERT_TRUE(Indexer::open(harness.state().db_path, site.path()));
  OtherProgramsWriteLock lock(harness.state().db_path);
  log::Capture capture;

  std::future<Reply> read = harness.send("get_project_structure", json::Value::object());
  // Six busy timeouts.
  const bool answered_while_held = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // The wait's outcome is taken before the release, so an answer that comes only once the lock is
  // gone counts as a failure.
  lock.release();
  ASSERT_TRUE(answered_while_held);
  EXPECT_EQ(read.get(), ok(kThreeDefaults));
  EXPECT_EQ(capture.messages(log::Level::Warn, kCommandsLog),
            std::vector<std::string>{"Failed to save auto-generated structure: database is locked"});
}

TEST_F(StructureCommandsTest, AnUnreadableRowFailsReadsAndEditsAlike) {
  {
    // The UPDATE below needs a row to change, so a valid one is saved first. The block closes this
    // index before the SQL runs.
    auto index = Indexer::open(harness.state().db_path, site.path());
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->save_local_structure(ProjectStructure()));
  }
  run_sql(harness.state().db_path, "UPDATE project_structure SET structure_json = '[1]' WHERE id = 1");
  const Reply broken = rejected(
      "Internal error: Failed to get structure: Failed to parse project structure JSON: invalid length 1, expected "
      "struct ProjectStructure with 5 elements at line 1 column 3");
  // The edit has to read the row before it can change it, so both commands fail with the same
  // text. Unlike after a failed save, the read does not fall back to the default.
  EXPECT_EQ(harness.call("get_project_structure"), broken);
  EXPECT_EQ(harness.call("ignore_file", R"({"path":"a.md"})"), broken);
}

}  // namespace
}  // namespace tavio::app::testing
