/*
 * Looks up a path with stat for its device and inode, or with statx for the birth time as well,
 * and gives nullopt when the call fails.
 */
#include "base/folder_id.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tavio {

std::optional<FolderId> folder_id(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

std::optional<FolderIdentity> folder_identity(const std::filesystem::path& path) {
  struct statx st;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0) return std::nullopt;
  FolderIdentity identity{.id = {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino}, .born_ns = std::nullopt};
  // The kernel leaves this bit unset when it has no birth time to report, and born_ns then stays
  // empty.
  if (st.stx_mask & STATX_BTIME) {
    identity.born_ns = st.stx_btime.tv_sec * std::int64_t{1'000'000'000} + st.stx_btime.tv_nsec;
  }
  return identity;
}

}  // namespace tavio
