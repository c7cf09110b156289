#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "sync_test_fixture.h"

namespace tavio {
namespace {

std::vector<std::pair<std::string, std::string>> numbered_files(int count) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < count; ++i)
    files.emplace_back("f" + std::to_string(1000 + i) + ".txt", "content " + std::to_string(i));
  return files;
}

TEST_F(SyncTest, UploadsInGroupsOfFourWithinBatchesOfAHundredFiles) {
  index_files(numbered_files(101));
  log::Capture capture;

  auto synced = make_syncer()->sync_all();
  ASSERT_TRUE(synced) << synced.error().chain();
  EXPECT_EQ(*synced, 101u);

  std::vector<size_t> expected(25, 4);
  expected.push_back(1);
  EXPECT_EQ(batch_sizes(), expected);
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kSyncerLog, "Split 101 files into 2 batch(es) based on size/count limits"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kSyncerLog, "Processing batch 2/2: 1 files, 0.00 MB"));
  EXPECT_EQ(service_.files().size(), 101u);
  EXPECT_EQ(service_.file("/f1007.txt")->content, "content 7");
  EXPECT_TRUE(open_index().unsynced_files()->empty());

  // Nothing left: no batch request, the answer is 0.
  service_.clear_journal();
  auto again = make_syncer()->sync_all();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);
  EXPECT_TRUE(service_.journal("POST", "/api/sync/batch").empty());
}

TEST_F(SyncTest, BatchesCloseBeforeNinetyMebibytes) {
  index_files({{"a.bin", "a"}, {"b.bin", "b"}, {"c.bin", "c"}});
  // Sizes as indexed decide the split; 3 x 31 MiB exceeds the limit.
  ASSERT_TRUE(open_db().execute("UPDATE files SET size = ?", int64_t{31 * 1'048'576}));
  log::Capture capture;

  ASSERT_TRUE(make_syncer()->sync_all());

  EXPECT_EQ(batch_sizes(), (std::vector<size_t>{2, 1}));
  EXPECT_TRUE(capture.contains(log::Level::Info, kSyncerLog, "Processing batch 1/2: 2 files, 62.00 MB"));
}

TEST_F(SyncTest, UploadSendsTheServicesHashWithoutToken) {
  // Capitals on disk: the lower-case key must still find the file.
  index_files({{"Docs/Intro.MD", "# Intro\n"}});
  const std::string service_hash(64, 'f');
  service_.script(
      "POST", "/api/sync/batch",
      {.reply = testing::Reply{.body = R"({"success":true,"data":{"results":[{"id":"0","path":"/docs/intro.md",)"
                                       R"("status":"uploaded","upload_url":")" +
                                       service_.url() + R"(/upload/fixed","hash":")" + service_hash +
                                       R"("}],"stats":{"uploaded":1,"unchanged":0,"deleted":0,"errors":0}}})"}});
  service_.script("PUT", "/upload/fixed", {.reply = testing::Reply{.status = 204, .content_type = "text/plain"}});

  auto synced = make_syncer()->sync_all();
  ASSERT_TRUE(synced) << synced.error().chain();
  EXPECT_EQ(*synced, 1u);

  auto batch = service_.journal("POST", "/api/sync/batch");
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch[0].body, R"({"operations":[{"op":"put","id":"0","path":"/docs/intro.md","size":8,"hash":")" +
                               sha256_hex("# Intro\n") + R"("}]})");
  auto puts = service_.journal("PUT", "/upload/fixed");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].body, "# Intro\n");
  EXPECT_EQ(puts[0].header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(puts[0].header("x-amz-meta-sha256"), service_hash);
  EXPECT_FALSE(puts[0].header("Authorization"));
  EXPECT_TRUE(is_synced("docs/intro.md"));
}

TEST_F(SyncTest, FailedUploadsLeaveFilesUnsyncedAndTheRunSucceeds) {
  index_files({{"a.txt", "a"}, {"b.txt", "b"}});
  service_.script("POST", "/api/sync/batch", {.reply = testing::Reply{.status = 500, .body = "down"}});
  log::Capture capture;

  auto synced = make_syncer()->sync_all();
  ASSERT_TRUE(synced);
  EXPECT_EQ(*synced, 0u);
  EXPECT_TRUE(
      capture.contains(log::Level::Error, kSyncerLog,
                       "Failed to sync a.txt: Batch request failed: Request failed: 500 Internal Server Error - down"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kSyncerLog, "Synced 0/2 files"));
  EXPECT_FALSE(is_synced("a.txt"));
  EXPECT_FALSE(is_synced("b.txt"));
}

// An error page of a megabyte reaches the log of every file of the batch
// only by its start.
TEST_F(SyncTest, LongErrorBodiesReachTheLogByTheirStart) {
  index_files({{"a.txt", "a"}, {"b.txt", "b"}});
  const std::string body(1 << 20, 'e');
  log::Capture capture;
  service_.script("POST", "/api/sync/batch", {.reply = testing::Reply{.status = 500, .body = body}});
  ASSERT_TRUE(make_syncer()->sync_all());

  EXPECT_TRUE(capture.contains(log::Level::Error, kSyncerLog,
                               "Failed to sync a.txt: Batch request failed: Request failed: 500 Internal Server Error - " +
                                   std::string(256, 'e') + "\u2026"));
  for (const log::Event& event : capture.events()) EXPECT_LT(event.message.size(), 1024u) << event.message.substr(0, 200);
  EXPECT_FALSE(is_synced("a.txt"));
}

// A row whose content changed after it was listed was uploaded with the old
// hash; it must stay unsynced so the new content goes out next time.
TEST_F(SyncTest, MarksSyncedOnlyWhileTheRowKeepsTheUploadedHash) {
  index_files({{"a.txt", "old"}});
  auto hold = std::make_shared<testing::Hold>();
  service_.script("POST", "/api/sync/batch", {.hold = hold});
  auto syncer = make_syncer();

  std::thread run([&] { EXPECT_EQ(syncer->sync_all().value_or(99), 0u); });
  const bool reached = hold->wait_reached();
  if (reached) {
    folder_.write("a.txt", "new content");
    EXPECT_TRUE(open_index().index_file(root() / "a.txt"));
  }
  hold->release();
  run.join();
  ASSERT_TRUE(reached);

  EXPECT_FALSE(is_synced("a.txt"));
}

// The bytes sent must be the ones announced: a file that changed after it
// was indexed is refused before the service holds it, stays unsynced, and
// goes out with its new content once indexed again.
TEST_F(SyncTest, FileChangedUnderTheUploadFailsAndIsSentNextTime) {
  const std::string big(3 << 20, 'b');  // more than one read of the upload
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"same size", "SAME SIZE"},
      {"short", "longer than before"},
      {"longer than after", "short"},
      {big, big.substr(0, big.size() - 1) + "c"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string name = "Page" + std::to_string(i) + ".md";
    const std::string key = "page" + std::to_string(i) + ".md";
    SCOPED_TRACE(name);
    index_files({{name, c.before}});
    // Not indexed again yet; a later time, so that the next scan sees it.
    const auto path = folder_.write(name, c.after);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    log::Capture capture;

    auto synced = make_syncer()->sync_all();
    ASSERT_TRUE(synced) << synced.error().chain();
    EXPECT_EQ(*synced, 0u);
    EXPECT_FALSE(is_synced(key));
    EXPECT_FALSE(service_.file("/" + key));
    EXPECT_TRUE(capture.contains(
        log::Level::Error, kSyncerLog,
        "Failed to sync " + key + ": File " + (root() / name).string() + " changed while it was uploaded"));

    index_files({});
    auto again = make_syncer()->sync_all();
    ASSERT_TRUE(again) << again.error().chain();
    EXPECT_EQ(*again, 1u);
    ASSERT_TRUE(service_.file("/" + key));
    EXPECT_EQ(service_.file("/" + key)->content, c.after);
    EXPECT_TRUE(is_synced(key));
  }
  EXPECT_EQ(service_.uploads().size(), std::size(cases));  // only the whole, current contents
}

// Until the coarse clock, which stamps status changes, is two seconds past
// the file's last one: its hash then begins a whole second after it.
void wait_until_well_after_change(const std::filesystem::path& path) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  for (;;) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec >= st.st_ctim.tv_sec + 2) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A large file hashed well after its last change is sent on that hash; one
// changed since, even with its size and modification time put back, is
// hashed again, so its new bytes never go out, nor are recorded, under the
// old hash.
TEST_F(SyncTest, LargeFileChangedSinceItsHashIsNeverSentUnderIt) {
  const std::string before(HashAhead::kLargeFile, 'a');
  const std::string same_size = std::string(HashAhead::kLargeFile - 1, 'a') + "b";
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> change;
    bool sent;  // with the content it has now
  };
  const Case cases[] = {
      {"unchanged.bin", [](const std::filesystem::path&) {}, true},
      {"times-put-back.bin",
       [&](const std::filesystem::path& path) {
         const auto written = std::filesystem::last_write_time(path);
         folder_.write(path.filename().string(), same_size);
         std::filesystem::last_write_time(path, written);
       },
       false},
      {"later.bin",
       [&](const std::filesystem::path& path) {
         folder_.write(path.filename().string(), same_size);
         std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
       },
       false},
      // Only its status changed: hashed again, and sent as it is.
      {"chmod.bin",
       [](const std::filesystem::path& path) {
         std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
       },
       true},
  };
  for (const Case& c : cases) folder_.write(c.name, before);
  wait_until_well_after_change(root() / cases[std::size(cases) - 1].name);
  index_files({});
  for (const Case& c : cases) c.change(root() / c.name);
  log::Capture capture;

  auto synced = make_syncer()->sync_all();
  ASSERT_TRUE(synced) << synced.error().chain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_synced(c.name), c.sent);
    auto held = service_.file("/" + c.name);
    ASSERT_EQ(held.has_value(), c.sent);
    if (held) {
      EXPECT_TRUE(held->content == before);
    }
    if (!c.sent) {
      EXPECT_TRUE(capture.contains(log::Level::Error, kSyncerLog,
                                   "Failed to sync " + c.name + ": File " + (root() / c.name).string() +
                                       " changed while it was uploaded"));
    }
  }
}

// Runs `sync`, which is to upload `path` (alone) to an address the service
// holds once the start of its body is there; meanwhile the file's last byte
// is rewritten in place, its modification time put back. Far more than the
// loopback connection and the client's buffers take in while the service
// waits, the file's end is still unread then.
Result<size_t> sync_rewriting_the_end_meanwhile(testing::FakeService& service, const std::filesystem::path& path,
                                                const std::function<Result<size_t>()>& sync) {
  service.script("POST", "/api/sync/batch",
                 {.reply = testing::Reply{.body = R"({"success":true,"data":{"results":[{"id":"0","path":"/)" +
                                                  path.filename().string() + R"(",)"
                                                  R"("status":"uploaded","upload_url":")" +
                                                  service.url() + R"(/upload/fixed","hash":"h"}],)"
                                                  R"("stats":{"uploaded":1,"unchanged":0,"deleted":0,"errors":0}}})"}});
  auto started = std::make_shared<testing::Hold>();
  service.script("PUT", "/upload/fixed",
                 {.reply = testing::Reply{.status = 204, .content_type = "text/plain"}, .body_hold = started});

  Result<size_t> synced = 0;
  std::thread run([&] { synced = sync(); });
  const bool reached = started->wait_reached();
  if (reached) {
    const auto written = std::filesystem::last_write_time(path);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(-1, std::ios::end);
    file.put('b');
    file.close();
    std::filesystem::last_write_time(path, written);
  }
  started->release();
  run.join();
  if (!reached) return fail("the upload never began");
  return synced;
}

class LargeFileSyncTest : public SyncTest {
 protected:
  // A sync of `path` that rewrites its end while it is sent uploads nothing,
  // leaves it unsynced and says why.
  void expect_rewrite_fails_the_upload(const std::filesystem::path& path);
};

void LargeFileSyncTest::expect_rewrite_fails_the_upload(const std::filesystem::path& path) {
  log::Capture capture;
  auto synced = sync_rewriting_the_end_meanwhile(service_, path, [&] { return make_syncer()->sync_all(); });
  ASSERT_TRUE(synced) << synced.error().chain();
  EXPECT_EQ(*synced, 0u);
  EXPECT_FALSE(is_synced(path.filename().string()));
  EXPECT_TRUE(service_.journal("PUT", "/upload/fixed").empty());
  EXPECT_TRUE(capture.contains(log::Level::Error, kSyncerLog,
                               "Failed to sync " + path.filename().string() + ": File " + path.string() +
                                   " changed while it was uploaded"));
}

// Sent without hashing, a large file must keep its status while it is read:
// one rewritten while the service holds the start of its body fails before
// the rest arrives, and stays unsynced.
TEST_F(LargeFileSyncTest, LargeFileRewrittenWhileSentUnhashedFailsItsUpload) {
  const std::filesystem::path path = folder_.write("clip.bin", std::string(64 << 20, 'a'));
  wait_until_well_after_change(path);
  index_files({});
  expect_rewrite_fails_the_upload(path);
}

// Hashed as it is sent, a large file rewritten meanwhile fails the same way:
// the bytes read no longer have the hash the batch announced.
TEST_F(LargeFileSyncTest, LargeFileRewrittenWhileHashedAsSentFailsItsUpload) {
  const std::filesystem::path path = folder_.write("clip.bin", std::string(64 << 20, 'a'));
  // Its status changed just now: its hash is taken within a second of it.
  std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  index_files({});
  expect_rewrite_fails_the_upload(path);
}

TEST_F(SyncTest, FailedMarkEndsTheRunAndRestoresTheCounters) {
  index_files(numbered_files(6));
  auto listed = open_index().unsynced_files();
  ASSERT_TRUE(listed && listed->size() == 6);
  const std::vector<FileRecord> files = *listed;
  // The third file of the first group cannot be marked.
  ASSERT_TRUE(
      open_db().execute("CREATE TRIGGER refuse_mark BEFORE UPDATE OF synced ON files WHEN OLD.relative_path = '" +
                        files[2].relative_path + "' BEGIN SELECT RAISE(ABORT, 'mark refused'); END"));
  auto hold = std::make_shared<testing::Hold>();
  service_.script("POST", "/api/sync/batch", {.hold = hold});
  auto syncer = make_syncer();

  Result<size_t> result = 0;
  std::thread run([&] { result = syncer->sync_all(); });
  const bool reached = hold->wait_reached();
  EXPECT_EQ(syncer->upload_state().pending.load(), 2u);
  EXPECT_EQ(syncer->upload_state().in_flight.load(), 4u);
  hold->release();
  run.join();
  ASSERT_TRUE(reached);

  ASSERT_FALSE(result);
  EXPECT_NE(result.error().chain().find("mark refused"), std::string::npos) << result.error().chain();
  EXPECT_EQ(syncer->upload_state().pending.load(), 0u);
  EXPECT_EQ(syncer->upload_state().in_flight.load(), 0u);
  EXPECT_EQ(batch_sizes(), (std::vector<size_t>{4}));  // later groups not sent
  EXPECT_TRUE(is_synced(files[0].relative_path));
  EXPECT_TRUE(is_synced(files[1].relative_path));
  for (size_t i = 2; i < files.size(); ++i) EXPECT_FALSE(is_synced(files[i].relative_path)) << i;
}

std::string outcome_text(const Result<void>& outcome) { return outcome ? "ok" : outcome.error().message(); }

// Results are matched by id; one whose path is another file's answers for
// that file, and following it would store one file's bytes under the other's
// name. Both stay unsynced and nothing is uploaded.
TEST_F(SyncTest, ResultNamingAnotherPathFailsItsFile) {
  index_files({{"a.md", "alpha"}, {"b.md", "beta"}});
  auto listed = open_index().unsynced_files();
  ASSERT_TRUE(listed && listed->size() == 2);
  // Each id answered with the other file's path, address and hash.
  auto answered_as = [&](std::string_view id, const FileRecord& other) {
    const std::string path = "/" + other.relative_path;
    return fmt::format(R"({{"id":"{}","path":"{}","status":"uploaded","upload_url":"{}","hash":"{}"}})", id, path,
                       service_.upload_address(path, other.sha256_hash), other.sha256_hash);
  };
  service_.script("POST", "/api/sync/batch",
                  {.reply = testing::Reply{.body = R"({"success":true,"data":{"results":[)" +
                                                   answered_as("0", (*listed)[1]) + "," +
                                                   answered_as("1", (*listed)[0]) +
                                                   R"(],"stats":{"uploaded":2,"unchanged":0,"deleted":0,"errors":0}}})"}});
  const std::string first = "\"/" + (*listed)[0].relative_path + "\"";
  const std::string second = "\"/" + (*listed)[1].relative_path + "\"";
  log::Capture capture;

  auto synced = make_syncer()->sync_all();
  ASSERT_TRUE(synced) << synced.error().chain();

  EXPECT_EQ(*synced, 0u);
  EXPECT_FALSE(is_synced("a.md"));
  EXPECT_FALSE(is_synced("b.md"));
  EXPECT_TRUE(service_.uploads().empty());
  EXPECT_TRUE(service_.files().empty());
  EXPECT_TRUE(capture.contains(log::Level::Warn, kSyncerLog, "Batch result for op id 0 names " + second + ", not " + first));
  EXPECT_TRUE(capture.contains(log::Level::Warn, kSyncerLog, "Batch result for op id 1 names " + first + ", not " + second));

  // The next sync, answered truly, brings both.
  auto again = make_syncer()->sync_all();
  ASSERT_TRUE(again) << again.error().chain();
  EXPECT_EQ(*again, 2u);
  EXPECT_EQ(service_.file("/a.md")->content, "alpha");
  EXPECT_EQ(service_.file("/b.md")->content, "beta");
}

TEST_F(SyncTest, UploadBatchTurnsEveryResultIntoOneOutcome) {
  index_files({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}, {"d.txt", "d"}, {"e.txt", "e"}, {"f.txt", "f"}});
  auto listed = open_index().unsynced_files();
  ASSERT_TRUE(listed && listed->size() == 6);
  auto path = [&](size_t i) { return "/" + (*listed)[i].relative_path; };
  service_.script(
      "POST", "/api/sync/batch",
      {.reply = testing::Reply{
           .body = fmt::format(R"({{"success":true,"data":{{"results":[)"
                               R"({{"id":"0","path":"{}","status":"error","error":"first"}},)"
                               R"({{"id":"0","path":"{}","status":"unchanged"}},)"
                               R"({{"id":"1","path":"{}","status":"error"}},)"
                               R"({{"id":"2","path":"{}","status":"Uploaded"}},)"
                               R"({{"id":"3","path":"{}","status":"uploaded"}},)"
                               R"({{"id":"4","path":"{}","status":"uploaded","upload_url":"{}/upload/denied","hash":"h"}},)"
                               R"({{"id":"9","path":"/z.txt","status":"unchanged"}}],)"
                               R"("stats":{{"uploaded":2,"unchanged":1,"deleted":0,"errors":1}}}}}})",
                               path(0), path(0), path(1), path(2), path(3), path(4), service_.url())}});
  service_.script("PUT", "/upload/denied",
                  {.reply = testing::Reply{.status = 403, .body = "denied", .content_type = "text/plain"}});
  log::Capture capture;

  KeyResolver pass(root());
  auto outcomes = make_syncer()->upload_batch(*listed, pass);

  ASSERT_EQ(outcomes.size(), 6u);
  EXPECT_EQ(outcome_text(outcomes[0]), "ok");
  EXPECT_EQ(outcome_text(outcomes[1]), "Server error: Unknown error");
  EXPECT_EQ(outcome_text(outcomes[2]), "Unexpected status: Uploaded");
  EXPECT_EQ(outcome_text(outcomes[3]), "Missing upload_url");
  EXPECT_EQ(outcome_text(outcomes[4]), "File upload failed: 403 Forbidden - denied");
  EXPECT_EQ(outcome_text(outcomes[5]), "Missing batch result for op id 5 (" + (*listed)[5].relative_path + ")");
  EXPECT_TRUE(capture.contains(log::Level::Info, kSyncerLog, "Batch response: 2 uploaded, 1 unchanged, 1 errors"));
  EXPECT_TRUE(capture.contains(log::Level::Warn, kSyncerLog, "Duplicate batch result id: 0"));
  EXPECT_TRUE(capture.contains(log::Level::Warn, kSyncerLog, "Batch response included 1 unexpected result(s)"));
  for (const auto& message : capture.messages(log::Level::Error, kSyncerLog)) {
    EXPECT_EQ(message.find("/upload/denied"), std::string::npos) << message;  // the address authorises
  }
}

}  // namespace
}  // namespace tavio
