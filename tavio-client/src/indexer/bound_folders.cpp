/*
 * Keeps one row per folder path in `bound_folders`, holding the identity last recorded for it; one
 * method writes the row and the other reads it back.
 */
#include "db/sqlite.h"
#include "indexer/indexer.h"

namespace tavio {

// Device and inode numbers are stored by their bits in SQLite's signed
// integers.
Result<std::optional<FolderIdentity>> Indexer::bound_folder_identity(const std::filesystem::path& folder) {
  return conn_.query_optional(
      "SELECT device, inode, born_ns FROM bound_folders WHERE path = ?",
      [](const db::Statement& row) -> Result<FolderIdentity> {
        auto [device, inode, born_ns] = TRY(row.columns<int64_t, int64_t, std::optional<int64_t>>());
        // The casts undo those made on writing: an inode above the signed maximum is stored as a
        // negative number and returns with the same bits.
        return FolderIdentity{.id = {static_cast<dev_t>(device), static_cast<ino_t>(inode)}, .born_ns = born_ns};
      },
      folder.native());
}

Result<void> Indexer::record_bound_folder(const std::filesystem::path& folder, const FolderIdentity& identity) {
  // Recording a known path again replaces its identity instead of failing.
  return conn_.execute(
      "INSERT INTO bound_folders (path, device, inode, born_ns) VALUES (?, ?, ?, ?) "
      "ON CONFLICT(path) DO UPDATE SET device = excluded.device, inode = excluded.inode, born_ns = excluded.born_ns",
      folder.native(), static_cast<int64_t>(identity.id.device), static_cast<int64_t>(identity.id.inode),
      identity.born_ns);
}

}  // namespace tavio
