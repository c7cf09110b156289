/*
 * Opens a SQLite file, runs SQL on it and sets file times, reporting failures through GoogleTest;
 * an ASSERT in these helpers leaves only the helper, so the calling test runs on.
 */
#pragma once

// Helpers shared by the indexer's tests: direct SQL on index.db and file
// modification times.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "db/sqlite.h"

namespace tavio::testing {

inline db::Connection raw_connection(const std::filesystem::path& path) {
  auto conn = db::Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(conn) << conn.error().chain();
  conn->set_busy_timeout(5000);
  return std::move(*conn);
}

inline void exec(db::Connection& conn, const std::string& sql) {
  auto r = conn.execute_batch(sql);
  ASSERT_TRUE(r) << r.error().chain();
}

inline void set_mtime(const std::filesystem::path& path, int64_t seconds) {
  // The first entry is the access time, the second the modification time; both get whole seconds.
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace tavio::testing
