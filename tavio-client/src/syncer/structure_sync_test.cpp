/*
 * Drives Syncer's structure step against a scripted test service and a real index database, then
 * checks the requests sent, the row left behind and the messages logged. A test seeds the
 * service's copy and usually a local row, runs sync_structure, and reads the row back through an
 * index of its own. The two copies carry different marker texts, so the surviving marker tells
 * which side won. The later tests hold a request open on a second thread to look at what happens
 * while the step is waiting for the service.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "base/log.h"
#include "base/log_targets.h"
#include "json/record.h"
#include "sync_test_fixture.h"

namespace tavio {
namespace {

// The marker goes into the JSON unescaped, so it must hold no quotes or backslashes.
std::string document(std::string_view marker) {
  return R"({"version":1,"globalInstructions":")" + std::string(marker) +
         R"(","folders":{},"files":{},"ignorePatterns":[]})";
}

struct LocalRow {
  bool synced = false;
  std::optional<int64_t> server_version;
};

// The defaults describe a run that fetches once, pushes nothing and leaves no row. An empty marker
// means that the row itself must be absent, in which case synced and server_version are not
// compared.
struct Expected {
  std::vector<std::string> pushed_bases = {};  // baseVersion of each PUT
  int fetches = 1;
  std::optional<std::string> marker = std::nullopt;  // globalInstructions of the row after
  bool synced = false;
  std::optional<int64_t> server_version = std::nullopt;
};

struct Case {
  const char* name;
  int64_t server_version;  // 0: the service holds none
  std::optional<LocalRow> local;
  // A scripted reply stands in for the service's own version check, for failures that the check
  // would not produce.
  std::optional<testing::Reply> push_reply;  // none: the service decides
  Expected expected;
};

class StructureSyncTest : public SyncTest {
 protected:
  // Writes the row with plain SQL, so that states such as a clean row without a server version can
  // be set up directly. The id is fixed at 1, so the loops delete the old row before they store
  // another. The 3 is the local version the step later hands to mark_structure_pushed.
  void store_local(const LocalRow& row) {
    ASSERT_TRUE(open_db().execute(
        "INSERT INTO project_structure (id, structure_json, version, updated_at, synced, server_version) "
        "VALUES (1, ?, 3, 0, ?, ?)",
        document("local"), int64_t{row.synced ? 1 : 0}, row.server_version));
  }

  // Cuts the base out of the raw request body. The searched key is 14 characters long, and the
  // length leaves out one more for the closing brace, so baseVersion has to be the last field: a
  // body ending in "baseVersion":5} gives "5". A body without the key gives "?", which matches no
  // expected base.
  std::vector<std::string> pushed_bases() const {
    std::vector<std::string> bases;
    for (const auto& request : service_.journal("PUT", "/api/sync/project-structure")) {
      size_t at = request.body.find("\"baseVersion\":");
      bases.push_back(at == std::string::npos ? "?" : request.body.substr(at + 14, request.body.size() - at - 15));
    }
    return bases;
  }
};

// Two cases go beyond the plain decision. With no server copy and a dirty row at 7, the decision's
// base is 7, but the full sync's first_push sends the edits against 0. With the server at 5 and a
// dirty row at 9, 5 > 9 is false, so the row is pushed on 9, refused, and replaced by a second
// fetch.
TEST_F(StructureSyncTest, FollowsTheDecisionTable) {
  const Case cases[] = {
      {"nothing anywhere", 0, std::nullopt, std::nullopt, {.marker = std::nullopt}},
      {"no server copy, dirty row: pushed on base 0 whatever its server version",
       0,
       LocalRow{.synced = false, .server_version = 7},
       std::nullopt,
       {.pushed_bases = {"0"}, .marker = "local", .synced = true, .server_version = 1}},
      {"no server copy, clean row: nothing",
       0,
       LocalRow{.synced = true, .server_version = std::nullopt},
       std::nullopt,
       {.marker = "local", .synced = true}},
      {"server has one, no row: pulled",
       3,
       std::nullopt,
       std::nullopt,
       {.marker = "server", .synced = true, .server_version = 3}},
      {"in step, clean: nothing",
       5,
       LocalRow{.synced = true, .server_version = 5},
       std::nullopt,
       {.marker = "local", .synced = true, .server_version = 5}},
      {"server ahead of a dirty row: pulled, local edits gone",
       6,
       LocalRow{.synced = false, .server_version = 5},
       std::nullopt,
       {.marker = "server", .synced = true, .server_version = 6}},
      {"never synced row, server has one: pulled",
       5,
       LocalRow{.synced = false, .server_version = std::nullopt},
       std::nullopt,
       {.marker = "server", .synced = true, .server_version = 5}},
      {"dirty on the server's version: pushed on it",
       5,
       LocalRow{.synced = false, .server_version = 5},
       std::nullopt,
       {.pushed_bases = {"5"}, .marker = "local", .synced = true, .server_version = 6}},
      {"refused as a conflict (409): the server's copy is pulled",
       5,
       LocalRow{.synced = false, .server_version = 9},
       std::nullopt,
       {.pushed_bases = {"9"}, .fetches = 2, .marker = "server", .synced = true, .server_version = 5}},
      {"push fails otherwise: the row stays dirty",
       5,
       LocalRow{.synced = false, .server_version = 5},
       testing::Reply{.status = 503, .body = "unavailable"},
       {.pushed_bases = {"5"}, .marker = "local", .synced = false, .server_version = 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The database and the service outlive each case, so the row, the scripted replies and the
    // journal are cleared first; otherwise the request counts below would include earlier cases.
    ASSERT_TRUE(open_db().execute("DELETE FROM project_structure"));
    service_.clear_scripts();
    service_.clear_journal();
    service_.set_project_structure(document("server"), c.server_version);
    if (c.local) store_local(*c.local);
    if (c.push_reply) service_.script("PUT", "/api/sync/project-structure", {.reply = c.push_reply});

    auto step = make_syncer()->sync_structure();
    ASSERT_TRUE(step) << step.error().chain();

    EXPECT_EQ(pushed_bases(), c.expected.pushed_bases);
    // One fetch opens each step; only the conflict case fetches again, after the refused push.
    EXPECT_EQ(service_.journal("GET", "/api/sync/project-structure").size(), static_cast<size_t>(c.expected.fetches));
    auto row = open_index().project_structure();
    ASSERT_TRUE(row) << row.error().chain();
    if (!c.expected.marker) {
      EXPECT_FALSE(*row);
      continue;
    }
    ASSERT_TRUE(*row);
    EXPECT_EQ((*row)->structure.globalInstructions, c.expected.marker);
    EXPECT_EQ((*row)->synced, c.expected.synced);
    EXPECT_EQ((*row)->server_version, c.expected.server_version);
  }
}

TEST_F(StructureSyncTest, ConflictAndFailureAreLogged) {
  service_.set_project_structure(document("server"), 5);
  store_local({.synced = false, .server_version = 5});
  service_.script("PUT", "/api/sync/project-structure", {.reply = testing::Reply{.status = 503, .body = "later"}});
  log::Capture capture;
  ASSERT_TRUE(make_syncer()->sync_structure());
  EXPECT_TRUE(capture.contains(log::Level::Warn, kSyncerLog,
                               "Failed to push structure changes: Request failed: 503 Service Unavailable - later"));

  // The failed push left the row dirty on version 5, so the second sync pushes it again and meets
  // this refusal without a new row being stored.
  service_.script("PUT", "/api/sync/project-structure", {.reply = testing::Reply{.status = 409, .body = "{}"}});
  ASSERT_TRUE(make_syncer()->sync_structure());
  EXPECT_TRUE(capture.contains(log::Level::Warn, kSyncerLog, "Structure conflict detected, pulling server version"));
}

// A failed request costs only the step, unless the session has ended: then
// the step ends with that error, for the full sync to report.
TEST_F(StructureSyncTest, AFailedRequestWarnsUnlessTheSessionHasEnded) {
  struct Failure {
    const char* name;
    const char* method;      // of the refused request
    int64_t server_version;  // 0: the service holds none, and the local row was never pushed
    testing::Reply reply;
    std::optional<std::string> warning;  // none: the session has ended
  };
  // The server version picks the path: at 0 the edits go through push_first_structure, at 5 they
  // match the row's version and go through push_structure_changes. The fetch case fails before any
  // decision is made.
  const Failure failures[] = {
      {"fetch", "GET", 0, {.status = 503, .body = "later"},
       "Failed to fetch project structure from server: Request failed: 503 Service Unavailable - later"},
      {"first push", "PUT", 0, {.status = 503, .body = "later"},
       "Failed to push structure to server: Request failed: 503 Service Unavailable - later"},
      {"first push, refused again after a refresh", "PUT", 0, {.status = 401, .body = "{}"}, std::nullopt},
      {"push of changes", "PUT", 5, {.status = 503, .body = "later"},
       "Failed to push structure changes: Request failed: 503 Service Unavailable - later"},
      {"push of changes, refused again after a refresh", "PUT", 5, {.status = 401, .body = "{}"}, std::nullopt},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(open_db().execute("DELETE FROM project_structure"));
    service_.clear_scripts();
    service_.set_project_structure(document("server"), f.server_version);
    store_local({.synced = false,
                 .server_version = f.server_version != 0 ? std::optional<int64_t>(f.server_version) : std::nullopt});
    // The reply is repeated for as long as the case runs, because a 401 leads to a token refresh
    // and another try, which has to be refused as well for the session to count as ended.
    service_.script(f.method, "/api/sync/project-structure", {.reply = f.reply, .times = testing::Script::kForever});
    log::Capture capture;

    auto step = make_syncer()->sync_structure();

    auto warnings = capture.messages(log::Level::Warn, kSyncerLog);
    if (f.warning) {
      ASSERT_TRUE(step) << step.error().chain();
      // The whole list is compared, so a second warning for the same failure would also fail the
      // case.
      EXPECT_EQ(warnings, std::vector<std::string>{*f.warning});
    } else {
      ASSERT_FALSE(step);
      EXPECT_EQ(step.error().message(), "Session expired. Please run `tavio login` again.");
      EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
    }
    auto row = open_index().project_structure();
    ASSERT_TRUE(row && *row);
    // No failure here may mark the edits as synced, or the next sync would not send them.
    EXPECT_FALSE((*row)->synced);
  }
}

// Whatever the step would store, a refused write ends it with that error.
TEST_F(StructureSyncTest, AFailedStoreEndsTheStepWithItsError) {
  // The expected field is left empty and not read: each case must end with the same error.
  const Case cases[] = {
      {"pull", 3, std::nullopt, std::nullopt, {}},
      {"first push", 0, LocalRow{.synced = false, .server_version = std::nullopt}, std::nullopt, {}},
      {"push of changes", 5, LocalRow{.synced = false, .server_version = 5}, std::nullopt, {}},
      {"pull after a conflict", 5, LocalRow{.synced = false, .server_version = 9}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = open_db();
    // Triggers left by the previous case would refuse the insert in store_local, so they go first.
    ASSERT_TRUE(db.execute_batch("DROP TRIGGER IF EXISTS refuse_insert; DROP TRIGGER IF EXISTS refuse_update"));
    ASSERT_TRUE(db.execute("DELETE FROM project_structure"));
    // Set anew for each case, since a push is accepted by the service before the local store is
    // refused.
    service_.set_project_structure(document("server"), c.server_version);
    if (c.local) store_local(*c.local);
    // Created only after store_local, which inserts into the same table. Inserts and updates are
    // both refused, so the test does not depend on which of them a store uses.
    ASSERT_TRUE(db.execute_batch(
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON project_structure BEGIN SELECT RAISE(ABORT, 'store refused'); "
        "END; CREATE TRIGGER refuse_update BEFORE UPDATE ON project_structure BEGIN "
        "SELECT RAISE(ABORT, 'store refused'); END"));

    auto step = make_syncer()->sync_structure();
    ASSERT_FALSE(step);
    // The full sync's way has empty failure texts, so the database's message arrives without added
    // context.
    EXPECT_EQ(step.error().message(), "store refused");
  }
}

// An edit saved while the push is under way must not be taken for the
// pushed one: it stays dirty and is pushed by the next sync.
TEST_F(StructureSyncTest, AnEditSavedDuringThePushStaysDirty) {
  service_.set_project_structure(document("server"), 5);
  store_local({.synced = false, .server_version = 5});
  // Keeps the PUT open until released, which gives the test a fixed moment at which to save the
  // newer edit.
  auto hold = std::make_shared<testing::Hold>();
  service_.script("PUT", "/api/sync/project-structure", {.hold = hold});
  auto syncer = make_syncer();

  auto newer = json::decode<ProjectStructure>(document("newer"));
  ASSERT_TRUE(newer);
  std::thread run([&] { EXPECT_TRUE(syncer->sync_structure()); });
  const bool reached = hold->wait_reached();
  if (reached) {
    // Saved through a separate index, which does not take the structure lock; the waiting step
    // holds that lock until its request is answered.
    EXPECT_TRUE(open_index().save_local_structure(*newer));
  }
  hold->release();
  run.join();
  // Asserted only after the join: a fatal assertion returns from the test at once, and destroying
  // a thread that is still joinable terminates the program.
  ASSERT_TRUE(reached);

  auto row = open_index().project_structure();
  ASSERT_TRUE(row && *row);
  EXPECT_FALSE((*row)->synced);
  // The row takes version 6 from the accepted push although it stays dirty. Had it kept 5, the
  // next sync would find 6 > 5 and pull over the newer edit; with 6 it pushes on base 6.
  EXPECT_EQ((*row)->server_version, 6);

  ASSERT_TRUE(syncer->sync_structure());
  EXPECT_EQ(pushed_bases(), (std::vector<std::string>{"5", "6"}));
  EXPECT_NE(service_.project_structure().structure_json.find("newer"), std::string::npos);
  row = open_index().project_structure();
  EXPECT_TRUE(row && *row && (*row)->synced);
}

// Structure edits of the application take the same lock, so none can land
// while the step talks to the server.
TEST_F(StructureSyncTest, HoldsTheSharedStructureLockAcrossItsRequests) {
  service_.set_project_structure(document("server"), 5);
  auto hold = std::make_shared<testing::Hold>();
  service_.script("GET", "/api/sync/project-structure", {.hold = hold});
  auto lock = std::make_shared<Mutex>();
  // The test keeps its own reference to the lock handed to the syncer, so it can probe it from
  // outside.
  auto syncer = std::make_shared<Syncer>(api_, open_index(), root(), Syncer::Clock::now, lock);

  std::thread run([&] { EXPECT_TRUE(syncer->sync_structure()); });
  const bool reached = hold->wait_reached();
  // Tried from this thread while the other waits in its GET. The result is kept and checked after
  // the join, and a lock gained by mistake is given back so that the step can finish.
  const bool free_during_request = lock->try_lock();
  if (free_during_request) lock->unlock();
  hold->release();
  run.join();

  ASSERT_TRUE(reached);
  EXPECT_FALSE(free_during_request);
  // With the thread joined, the lock must be free again, which shows that the step gives it up
  // when it returns.
  const bool free_after = lock->try_lock();
  if (free_after) lock->unlock();
  EXPECT_TRUE(free_after);
}

// With both kinds of token expired, no refresh can rescue the request, so sync_structure returns
// the error instead of warning itself. sync_all turns it into the warning checked here and still
// succeeds, with a count of 0.
TEST_F(StructureSyncTest, AnEndedSessionStopsTheStepButNotTheFullSync) {
  service_.expire_access_tokens();
  service_.expire_refresh_tokens();
  log::Capture capture;

  auto synced = make_syncer()->sync_all();
  ASSERT_TRUE(synced) << synced.error().chain();
  EXPECT_EQ(*synced, 0u);
  EXPECT_TRUE(capture.contains(log::Level::Warn, kSyncerLog,
                               "Failed to sync project structure: Session expired. Please run `tavio login` again."));
  // This message shows that the full sync carried on to its other work.
  EXPECT_TRUE(capture.contains(log::Level::Info, kSyncerLog, "Checking for orphaned remote files..."));
}

}  // namespace
}  // namespace tavio
