#pragma once

#include <filesystem>

#include "base/error.h"
#include "db/sqlite.h"

namespace tavio {

// One open connection to index.db plus the bound folder whose files the
// `files` table describes. Not safe for use by two threads at once; separate
// Indexers on the same file wait up to five seconds for each other's locks.
class Indexer {
 public:
  // Opens (creating when missing) the database file and brings its schema up
  // to date; the file's folder must exist.
  static Result<Indexer> open(const std::filesystem::path& db_path, const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }

 private:
  Indexer(std::filesystem::path root, db::Connection conn) : root_(std::move(root)), conn_(std::move(conn)) {}

  std::filesystem::path root_;
  db::Connection conn_;
};

}  // namespace tavio
