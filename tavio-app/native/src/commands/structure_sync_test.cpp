/*
 * Checks how sync_project_structure settles the local row against the copy held by a scripted
 * service. A case prepares the database and the service, runs the sync, and then compares the
 * reply, the recorded requests, the row left behind and the log. The global instructions serve as
 * a marker throughout: "local copy", "local edit" and "server copy" show which side won. The
 * preparation has to be finished before the sync starts, as scripted replies and database triggers
 * are in force from the moment they are set. The remaining cases cover an edit made during a push
 * and the error text of the individual steps.
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "base/log_targets.h"
#include "commands/structure_commands.h"
#include "commands/sync_commands.h"
#include "core/reply.h"
#include "indexer/indexer.h"
#include "json/value.h"
#include "watch_test_support.h"

namespace tavio::app {
namespace {

using testing::HarnessOptions;
using testing::WatchHarness;

// Reads and pushes share this path, so scripts and journal lookups tell them apart by method.
constexpr std::string_view kRoute = "/api/sync/project-structure";

// Sets one field and leaves the others at their defaults, which is enough to recognise a copy
// later on.
ProjectStructure with_instructions(std::string text) {
  ProjectStructure structure;
  structure.globalInstructions = std::move(text);
  return structure;
}

// The local row a case starts from.
struct LocalRow {
  std::optional<std::int64_t> server_version;  // none: never synced
  // Adds an unsynced edit, on top of the server version if there is one.
  bool dirty;
};

// What the row holds afterwards.
struct RowAfter {
  const char* instructions;  // null: none
  bool synced;
  std::optional<std::int64_t> server_version;
};

// One line of the table: the two copies at the start, an optional scripted answer to the push, and
// then what is expected of the reply, the request, the row and the log.
struct SyncCase {
  const char* name;
  std::optional<LocalRow> local;
  std::int64_t server_version;                    // 0: the service holds none
  std::optional<tavio::testing::Reply> put_reply;  // none: the service's own answer
  const char* reply_instructions;                 // of the replied structure; null: none
  // A push on top of nothing sends 0, which differs from sending no push at all, hence the
  // optional.
  std::optional<std::int64_t> base_version_sent;   // none: nothing pushed
  RowAfter row;
  log::Level level;
  const char* line;  // a line logged at `level`, or its beginning
};

// Building a std::string from a null pointer is undefined, so null becomes an empty optional here,
// which compares directly with globalInstructions.
std::optional<std::string> text(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

// The status is what varies: 409 on a push means a version conflict, while the other codes used
// here are plain failures.
tavio::testing::Reply refused(int status) {
  return tavio::testing::Reply{.status = status, .body = R"({"success":false,"error":"refused"})"};
}

// A local edit on top of server version 5, which the service still holds.
void edited_in_step_with_version_5(WatchHarness& h) {
  auto index = Indexer::open(h.state().db_path, h.folder().path());
  // The order matters. The first save records server version 5 and a synced row, the second
  // replaces the text and marks the row unsynced while keeping the 5 as the base for the next
  // push.
  ASSERT_TRUE(index->save_server_structure(with_instructions("local copy"), 5));
  ASSERT_TRUE(index->save_local_structure(with_instructions("local edit")));
  // This copy has no global instructions, so any such text seen afterwards came from the local
  // row.
  h.service().set_project_structure(R"({"version":1,"folders":{},"files":{},"ignorePatterns":[]})", 5);
}

class StructureSyncCases : public ::testing::TestWithParam<SyncCase> {};

TEST_P(StructureSyncCases, ReconcilesBothCopies) {
  const SyncCase& c = GetParam();
  WatchHarness h;
  {
    // Opened even when the case has no local row, so the sync then meets an existing but empty
    // table. The block closes this index before the sync opens its own.
    auto index = Indexer::open(h.state().db_path, h.folder().path());
    ASSERT_TRUE(index);
    if (c.local) {
      // A row with a server version but no edit would be clean, one with an edit alone was never
      // synced, and one with both is an edit on top of that version.
      if (c.local->server_version) {
        ASSERT_TRUE(index->save_server_structure(with_instructions("local copy"), *c.local->server_version));
      }
      if (c.local->dirty) {
        ASSERT_TRUE(index->save_local_structure(with_instructions("local edit")));
      }
    }
  }
  if (c.server_version > 0) {
    h.service().set_project_structure(
        R"({"version":1,"globalInstructions":"server copy","folders":{},"files":{},"ignorePatterns":[]})",
        c.server_version);
  }
  // Takes the place of the service's own answer to the push. The reads stay unscripted, so a
  // re-fetch after a 409 gets the copy set above.
  if (c.put_reply) h.service().script("PUT", kRoute, {.reply = *c.put_reply});

  log::Capture log;
  auto synced = sync_project_structure(h.state());
  ASSERT_TRUE(synced) << reject(synced.error()).json;
  EXPECT_EQ(synced->globalInstructions, text(c.reply_instructions));
  auto puts = h.service().journal("PUT", kRoute);
  // An expected 0 still enters this branch, as the test is for a value being present and not for
  // its size.
  if (c.base_version_sent) {
    ASSERT_EQ(puts.size(), 1u);
    auto body = json::Value::parse(puts[0].body);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->find("baseVersion")->as_i64(), *c.base_version_sent);
  } else {
    EXPECT_TRUE(puts.empty());
  }

  auto index = Indexer::open(h.state().db_path, h.folder().path());
  ASSERT_TRUE(index);
  auto row = index->project_structure();
  // A row is expected in every case, even when the first push fails: the new structure is then
  // kept unsynced.
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->structure.globalInstructions, text(c.row.instructions));
  EXPECT_EQ((*row)->synced, c.row.synced);
  EXPECT_EQ((*row)->server_version, c.row.server_version);

  const auto lines = log.messages(c.level, kCommandsLog);
  // Other lines may share the level, so one match is enough. Comparing only the beginning leaves
  // out the error detail that follows some of these texts.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(c.line); }))
      << c.line;
}

// Two patterns, not the three that get_project_structure generates: which default a folder gets
// depends on the command that comes first.
const std::vector<std::string> kFirstPatterns{".DS_Store", "*.draft.md"};

// A newer server copy wins over local edits: with 3 here and 5 there the edit is dropped without a
// push. At 5 on both sides the push carries base 5 and the row ends at 6. A 409 replaces the edit
// with the server's copy. In the last case the service holds nothing, yet the local 4 is sent as
// the base; the service answers with a conflict, and its empty structure is stored as version 0.
// The case name becomes the test's suffix, so it has to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, StructureSyncCases,
    ::testing::Values(
        SyncCase{"create", std::nullopt, 0, std::nullopt, nullptr, 0, {nullptr, true, 1}, log::Level::Info,
             "Created and synced default structure (version 1)"},
        SyncCase{"create_push_fails", std::nullopt, 0, refused(500), nullptr, 0, {nullptr, false, std::nullopt},
             log::Level::Warn, "Failed to push default structure: "},
        SyncCase{"pull_replaces_edits", LocalRow{3, true}, 5, std::nullopt, "server copy", std::nullopt,
             {"server copy", true, 5}, log::Level::Info, "Pulled structure from server (version 5)"},
        SyncCase{"push", LocalRow{5, true}, 5, std::nullopt, "local edit", 5, {"local edit", true, 6}, log::Level::Info,
             "Pushed structure changes to server (version 6)"},
        SyncCase{"conflict_takes_server_copy", LocalRow{5, true}, 5, refused(409), "server copy", 5,
             {"server copy", true, 5}, log::Level::Warn, "Structure sync conflict, pulling server version: "},
        SyncCase{"never_synced_pushes_on_server_version", LocalRow{std::nullopt, true}, 0, std::nullopt, "local edit",
                 0,
             {"local edit", true, 1}, log::Level::Info, "Pushed structure changes to server (version 1)"},
        SyncCase{"local_server_version_wins_over_zero", LocalRow{4, true}, 0, std::nullopt, nullptr, 4,
             {nullptr, true, 0}, log::Level::Warn, "Structure sync conflict, pulling server version: "}),
    [](const ::testing::TestParamInfo<SyncCase>& p) { return std::string(p.param.name); });

TEST(StructureSync, FirstStructureHasTwoIgnorePatterns) {
  WatchHarness h;
  auto synced = sync_project_structure(h.state());
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->ignorePatterns, kFirstPatterns);
  EXPECT_EQ(h.service().project_structure().version, 1);

  // A second harness starts again from nothing. The refused push does not fail the sync, and the
  // same two patterns are replied and stored with the local counter at 1.
  WatchHarness offline;
  offline.service().script("PUT", kRoute, {.reply = refused(500)});
  auto kept = sync_project_structure(offline.state());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->ignorePatterns, kFirstPatterns);
  auto index = Indexer::open(offline.state().db_path, offline.folder().path());
  auto row = index->project_structure();
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->version, 1);
  EXPECT_EQ((*row)->structure.ignorePatterns, kFirstPatterns);
}

TEST(StructureSync, CleanRowIsRepliedAfterOneRequest) {
  WatchHarness h;
  {
    // Saving a server structure leaves the row synced, and the service holds the same version 5,
    // so there is nothing to pull or push.
    auto index = Indexer::open(h.state().db_path, h.folder().path());
    ASSERT_TRUE(index->save_server_structure(with_instructions("local copy"), 5));
  }
  h.service().set_project_structure(R"({"version":1,"folders":{},"files":{},"ignorePatterns":[]})", 5);
  // Leaves only the sync's own requests to be counted. The one expected is the read that compares
  // the versions.
  h.service().clear_journal();
  auto synced = sync_project_structure(h.state());
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->globalInstructions, "local copy");
  EXPECT_EQ(h.service().journal().size(), 1u);
}

TEST(StructureSync, OtherPushFailureKeepsTheEditsAndFails) {
  WatchHarness h;
  edited_in_step_with_version_5(h);
  // A 500 is not a conflict, so the server's copy must not be taken. Unlike the first push of a
  // new structure, whose failure is only logged, this one fails the command and leaves the edit
  // unsynced for another try.
  h.service().script("PUT", kRoute, {.reply = refused(500)});
  auto synced = sync_project_structure(h.state());
  ASSERT_FALSE(synced);
  EXPECT_TRUE(reject(synced.error()).json.starts_with(R"("Server error: Failed to push structure: )"));
  auto index = Indexer::open(h.state().db_path, h.folder().path());
  auto row = index->project_structure();
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->structure.globalInstructions, "local edit");
  EXPECT_FALSE((*row)->synced);
}

TEST(StructureSync, EditDuringAPushIsKeptForTheNextSync) {
  WatchHarness h;
  edited_in_step_with_version_5(h);
  // Keeps the push unanswered at the service until it is released. The script and the test share
  // it.
  auto hold = std::make_shared<tavio::testing::Hold>();
  h.service().script("PUT", kRoute, {.hold = hold});

  std::thread sync([&] { EXPECT_TRUE(sync_project_structure(h.state())); });
  // Once the push has arrived, the sync has already read the row it sends, so the edit started
  // next cannot be part of that push.
  ASSERT_TRUE(hold->wait_reached(1));
  std::thread edit([&] { EXPECT_TRUE(set_global_instructions(h.state(), "later edit")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the edit's chance to slip in
  hold->release();
  sync.join();
  edit.join();

  // Marking the push synced must not have covered the edit it did not carry.
  auto index = Indexer::open(h.state().db_path, h.folder().path());
  auto row = index->project_structure();
  ASSERT_TRUE(row && *row);
  // The edit waits for the structure lock and is saved after the push has been marked. Had it been
  // saved in between, the marking would have declared it synced and it would never have been
  // pushed.
  EXPECT_EQ((*row)->structure.globalInstructions, "later edit");
  EXPECT_FALSE((*row)->synced);
}

TEST(StructureSync, FailureTexts) {
  struct Case {
    HarnessOptions options;
    bool fetch_refused;
    std::string reply_prefix;
  };
  // The first case lacks both the sign-in and the folder, which shows that the sign-in is checked
  // first. The replies are JSON strings, so the expected texts include the quotes; the last one
  // stays open because more detail follows the status.
  const Case cases[] = {
      {{.signed_in = false, .folder_bound = false}, false, R"("Not authenticated")"},
      {{.signed_in = true, .folder_bound = false}, false, R"("No folder selected")"},
      {{}, true, R"("Server error: Failed to fetch server structure: Request failed: 503)"},
  };
  for (const Case& c : cases) {
    WatchHarness h(c.options);
    if (c.fetch_refused) h.service().script("GET", kRoute, {.reply = refused(503)});
    auto synced = sync_project_structure(h.state());
    ASSERT_FALSE(synced);
    EXPECT_TRUE(reject(synced.error()).json.starts_with(c.reply_prefix)) << reject(synced.error()).json;
  }
}

// The texts the page sees when the index or the second read fails.
TEST(StructureSync, StoreAndRefetchFailureTexts) {
  // How far the sync gets is decided by where it starts, and the start thereby selects the step
  // whose failure is checked.
  enum class Start { Unopenable, UnreadableRow, Nothing, BehindServer, EditedInStep };
  struct Case {
    const char* name;
    Start start;
    std::optional<tavio::testing::Reply> put_reply;  // none: the service's own answer
    bool refetch_refused;
    // Refuses rows stored as synced, so that only a save of the server's copy or the marking after
    // a push can fail.
    bool storing_synced_refused;
    std::string reply_prefix;
  };
  // The same refusal by the database gives three different texts, depending on whether a created
  // or pulled structure is saved, a push is marked, or a re-fetched copy is saved. The re-fetch is
  // reached only through a 409 on the push.
  const Case cases[] = {
      {"open", Start::Unopenable, std::nullopt, false, false, R"("Internal error: Failed to open indexer: )"},
      {"read", Start::UnreadableRow, std::nullopt, false, false,
       R"("Internal error: Failed to get structure: Failed to parse project structure JSON: invalid length 1, )"
       R"(expected struct ProjectStructure with 5 elements at line 1 column 3")"},
      {"store created", Start::Nothing, std::nullopt, false, true, R"("Internal error: Failed to save structure: )"},
      {"store pulled", Start::BehindServer, std::nullopt, false, true,
       R"("Internal error: Failed to save structure: )"},
      {"mark pushed", Start::EditedInStep, std::nullopt, false, true, R"("Internal error: Failed to mark synced: )"},
      {"refetch", Start::EditedInStep, refused(409), true, false,
       R"("Server error: Failed to re-fetch: Request failed: 503)"},
      {"store refetched", Start::EditedInStep, refused(409), false, true, R"("Internal error: Failed to save: )"},
  };
  for (const Case& c : cases) {
    WatchHarness h;
    switch (c.start) {
      case Start::Unopenable:
        // The parent directory does not exist, so the database file cannot be created.
        h.state().db_path = h.folder() / "missing" / "index.db";
        break;
      case Start::UnreadableRow: {
        auto index = Indexer::open(h.state().db_path, h.folder().path());
        ASSERT_TRUE(index->save_local_structure(ProjectStructure()));
        testing::run_sql(h.state().db_path, "UPDATE project_structure SET structure_json = '[1]' WHERE id = 1");
        break;
      }
      case Start::Nothing:
        // Creates the table without a row; the triggers below could not be attached otherwise.
        ASSERT_TRUE(Indexer::open(h.state().db_path, h.folder().path()));
        break;
      case Start::BehindServer: {
        auto index = Indexer::open(h.state().db_path, h.folder().path());
        // Version 3 here against 5 on the service makes the sync pull, and the save of the pulled
        // copy is then refused.
        ASSERT_TRUE(index->save_server_structure(with_instructions("local copy"), 3));
        h.service().set_project_structure(R"({"version":1,"folders":{},"files":{},"ignorePatterns":[]})", 5);
        break;
      }
      case Start::EditedInStep:
        edited_in_step_with_version_5(h);
        break;
    }
    if (c.put_reply) h.service().script("PUT", kRoute, {.reply = *c.put_reply});
    if (c.refetch_refused) {
      // Scripts for a route are used up in order: the empty one lets the service answer the first
      // read, and the 503 meets the re-fetch.
      h.service().script("GET", kRoute, {});  // the first read is answered as usual
      h.service().script("GET", kRoute, {.reply = refused(503)});
    }
    if (c.storing_synced_refused) {
      // An SQLite trigger covers one kind of statement, so two are needed to refuse the store
      // whether it inserts or updates. They are created after the switch because some of the
      // starts save a synced row themselves.
      for (const char* when : {"INSERT", "UPDATE"}) {
        testing::run_sql(h.state().db_path, std::string("CREATE TRIGGER refuse_synced_") + when + " BEFORE " + when +
                                                " ON project_structure WHEN NEW.synced = 1 "
                                                "BEGIN SELECT RAISE(ABORT, 'storing refused'); END");
      }
    }
    auto synced = sync_project_structure(h.state());
    ASSERT_FALSE(synced) << c.name;
    const std::string text = reject(synced.error()).json;
    EXPECT_TRUE(text.starts_with(c.reply_prefix)) << c.name << ": " << text;
  }
}

}  // namespace
}  // namespace tavio::app
