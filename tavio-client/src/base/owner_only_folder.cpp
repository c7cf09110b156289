/*
 * Creates a folder for its owner alone, or accepts an existing one that passes the same checks.
 * The folder is opened without following a link, and owner and mode are read from that descriptor,
 * so both describe the one folder opened.
 */
#include "base/owner_only_folder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/os_error.h"
#include "base/unique_fd.h"

namespace tavio {
namespace {

Error refused(const std::filesystem::path& folder, const std::string& reason) {
  return Error(folder.string() + " " + reason);
}

}  // namespace

Result<std::filesystem::path> owner_only_folder(const std::filesystem::path& folder, uid_t owner) {
  std::error_code ignored;
  // A failure here is left to mkdir() below, which then fails too and reports the reason.
  std::filesystem::create_directories(folder.parent_path(), ignored);
  // Something that already exists is no error yet; the checks below decide on it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(os_error_from_errno(errno).context("Cannot create " + folder.string()));
  }
  // A link is not followed, so the checks are of the folder itself.
  UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.valid()) {
    // Kept because lstat() below may overwrite errno.
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR) {
      // The kernel answers either for a link, depending on where it points.
      struct stat entry{};
      const bool link = ::lstat(folder.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
      return fail(refused(folder, link ? "is a link" : "is not a folder"));
    }
    return fail(os_error_from_errno(error).context("Cannot open " + folder.string()));
  }
  struct stat status{};
  if (::fstat(opened.get(), &status) != 0) {
    return fail(os_error_from_errno(errno).context("Cannot read " + folder.string()));
  }
  if (status.st_uid != owner) return fail(refused(folder, fmt::format("belongs to user {}", status.st_uid)));
  // Mode 0750 leaves 050 and is refused; 0700 leaves 0.
  if ((status.st_mode & 077) != 0) {
    return fail(refused(folder, fmt::format("is open to group or others (mode {:04o})", status.st_mode & 07777)));
  }
  return folder;
}

}  // namespace tavio
