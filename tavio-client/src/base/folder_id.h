#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavio {

// A folder by device and inode: the folder itself, whatever path leads to it.
struct FolderId {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FolderId&, const FolderId&) = default;
};

// What `path` names, links followed; none when it cannot be looked at.
std::optional<FolderId> folder_id(const std::filesystem::path& path);

// A folder's id with its birth time, where the file system keeps one: a
// folder removed and made again at once may get its old inode number back,
// but not its birth time. Another folder mounted or made at the same path
// has another identity.
struct FolderIdentity {
  FolderId id;
  std::optional<std::int64_t> born_ns;  // none where the file system keeps no birth time
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// Of what `path` names, links followed; none when it cannot be looked at.
std::optional<FolderIdentity> folder_identity(const std::filesystem::path& path);

}  // namespace tavio
