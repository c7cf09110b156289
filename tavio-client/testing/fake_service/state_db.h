#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "db/sqlite.h"

namespace tavio::testing::fake {

// One field of a record in a field table, its value as JSON text. The scope
// names the record: the service's own, or one site.
struct FieldRow {
  std::string scope;
  std::string name;
  std::string value;
};

// One entry of a Keyed field; no value: the entry is gone.
struct EntryRow {
  std::string scope;
  std::string field;
  std::string key;
  std::optional<std::string> value;
};

// A stored file's row; its bytes are in the blob of that name.
struct FileRow {
  std::string user_id;
  std::string path;
  std::string blob;
  std::string sha256;
  std::string content_type;
  std::int64_t uploaded_at = 0;
};

// What one save changes.
struct StateChanges {
  bool replace_all = false;  // every row goes first
  std::vector<std::string> removed_sites{};  // by user id, with all their rows
  std::vector<FieldRow> fields{};
  std::vector<EntryRow> entries{};
  std::vector<FileRow> files{};
  std::vector<std::pair<std::string, std::string>> removed_files{};  // user id, path

  bool empty() const {
    return !replace_all && removed_sites.empty() && fields.empty() && entries.empty() && files.empty() &&
           removed_files.empty();
  }
};

inline constexpr std::string_view kServiceScope = "service";
std::string site_scope(const std::string& user_id);
// The user id of a site's scope, or none for another scope.
std::optional<std::string> user_of_scope(const std::string& scope);

// The service's state in an SQLite file, written ahead: the fields, entries
// and files above, as rows. The files' rows are numbered in the order they
// first came, so that a new one goes at the end of its table and a commit
// writes one page rather than a page and its neighbours; their numbers by
// user id and path are held here.
class StateDb {
 public:
  // Opens or makes the file (the owner's alone: passwords and tokens are in
  // it) with its tables.
  static Result<StateDb> open(const std::filesystem::path& file);

  // Whether anything was ever saved in it.
  Result<bool> holds_state();
  Result<std::vector<FieldRow>> fields();
  Result<std::vector<EntryRow>> entries();
  Result<std::vector<FileRow>> files();

  // In one transaction.
  Result<void> write(const StateChanges& changes);

 private:
  using FileKey = std::pair<std::string, std::string>;  // user id, path

  explicit StateDb(db::Connection conn) : conn_(std::move(conn)) {}

  Result<void> take_over_keyed_files();
  Result<void> read_file_ids();
  Result<void> write_rows(const StateChanges& changes);

  db::Connection conn_;
  std::map<FileKey, std::int64_t> file_ids_;
  std::int64_t next_file_id_ = 1;
};

}  // namespace tavio::testing::fake
