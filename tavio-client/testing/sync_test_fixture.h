/*
 * Sets up sync tests against a fake service: the fixture adds an account, saves its tokens to a
 * credentials file and creates one API client from that file, which the syncers it makes share.
 * Synced files live in one temporary folder, the index and credentials in another, so the
 * fixture's own data stays out of the scanned tree. Helpers open index.db anew on each call, and
 * the service's journal shows which requests arrived. Passing ManualClock's `now` to make_syncer
 * puts time under the test's control.
 */
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/client.h"
#include "auth/credential_store.h"
#include "db/sqlite.h"
#include "fake_service/fake_service.h"
#include "indexer/indexer.h"
#include "indexer/key_path.h"
#include "syncer/syncer.h"
#include "temp_dir.h"

namespace tavio {

// A bound folder, its index.db and a signed-in client of the fake service.
class SyncTest : public ::testing::Test {
 protected:
  static constexpr const char* kEmail = "owner@example.com";

  SyncTest() {
    user_id_ = service_.add_account(kEmail, "correct horse");
    auto tokens = service_.issue_tokens(kEmail);
    StoredCredentials credentials{.email = kEmail,
                                  .tokens = {.access_token = tokens.access_token,
                                             .refresh_token = tokens.refresh_token,
                                             .access_token_expires_at = std::nullopt,
                                             .user_id = std::nullopt},
                                  .user_id = user_id_};
    // The credentials must be on disk before the client is created from their path.
    EXPECT_TRUE(CredentialStore::save(credentials_path(), credentials));
    auto client = api::ApiClient::create(service_.url(), credentials_path());
    EXPECT_TRUE(client) << client.error().chain();
    api_ = std::make_shared<const api::ApiClient>(std::move(*client));
  }

  std::filesystem::path credentials_path() const { return data_ / "credentials.json"; }
  std::filesystem::path db_path() const { return data_ / "index.db"; }
  const std::filesystem::path& root() const { return folder_.path(); }

  std::shared_ptr<Syncer> make_syncer(std::filesystem::path root, Syncer::Now now = Syncer::Clock::now) {
    auto index = Indexer::open(db_path(), root);
    EXPECT_TRUE(index) << index.error().chain();
    // `root` is moved only here, after the index has been opened with it.
    return std::make_shared<Syncer>(api_, std::move(*index), std::move(root), std::move(now));
  }
  std::shared_ptr<Syncer> make_syncer() { return make_syncer(root()); }

  // A second connection to index.db, for setting up and checking rows.
  Indexer open_index() {
    auto index = Indexer::open(db_path(), root());
    EXPECT_TRUE(index) << index.error().chain();
    return std::move(*index);
  }
  db::Connection open_db() {
    // The returned Indexer is a temporary and is gone before the plain connection opens; only its
    // effect on the file is wanted.
    open_index();  // the schema
    auto conn = db::Connection::open(db_path().string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_TRUE(conn) << conn.error().chain();
    return std::move(*conn);
  }

  // Writes the files and indexes the folder.
  void index_files(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, content] : files) folder_.write(path, content);
    auto scanned = open_index().full_scan();
    ASSERT_TRUE(scanned) << scanned.error().chain();
  }

  // A missing or unreadable record fails the test and returns false, so false alone does not prove
  // an unsynced file.
  bool is_synced(std::string_view key) {
    auto record = open_index().file_record(key);
    EXPECT_TRUE(record && *record) << key;
    return record && *record && (*record)->synced;
  }

  // Bodies of the single-file deletions received, in order.
  std::vector<std::string> deleted_paths() const {
    std::vector<std::string> bodies;
    for (const auto& request : service_.journal("POST", "/api/sync/delete")) bodies.push_back(request.body);
    return bodies;
  }

  // Operation counts of the batch requests received, in order.
  std::vector<size_t> batch_sizes() const {
    std::vector<size_t> sizes;
    for (const auto& request : service_.journal("POST", "/api/sync/batch")) {
      size_t ops = 0;
      // Searches the raw body for the quoted text without parsing JSON: a body with
      // {"op":1},{"op":2} counts 2.
      for (size_t at = request.body.find("\"op\""); at != std::string::npos; at = request.body.find("\"op\"", at + 1)) {
        ++ops;
      }
      sizes.push_back(ops);
    }
    return sizes;
  }

  testing::FakeService service_;
  testing::TempDir folder_;
  testing::TempDir data_;
  std::string user_id_;
  // Declared last, so the fixture's hold on the client is released before the folders and the
  // service are destroyed.
  std::shared_ptr<const api::ApiClient> api_;
};

// A monotonic clock that moves only when the test says so.
class ManualClock {
 public:
  // The callable captures `this`, so the clock must outlive each syncer that was given it.
  Syncer::Now now() {
    return [this] { return Syncer::Clock::time_point(std::chrono::nanoseconds(ticks_.load())); };
  }
  void advance(std::chrono::nanoseconds by) { ticks_ += by.count(); }

 private:
  // Atomic, so a test can advance the clock while other threads read it. It starts at one hour,
  // which leaves room to subtract shorter spans without going below zero.
  std::atomic<int64_t> ticks_{std::chrono::nanoseconds(std::chrono::hours(1)).count()};
};

}  // namespace tavio
