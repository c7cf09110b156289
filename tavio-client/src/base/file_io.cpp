/*
 * Reads and replaces files through raw descriptors, turning errno into Error values. Reads meet in
 * one descriptor-level function that checks type and size before the first byte and counts again
 * as it goes; the path and UTF-8 variants wrap it. A write fills and syncs a randomly named
 * temporary beside the target, then renames it into place, and tries to remove it when one of
 * these steps fails.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <random>

#include <fmt/format.h>

#include "base/file_limits.h"
#include "base/unique_fd.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace tavio {
namespace {

// write() may take just part of the buffer, so the rest is offered again: if 4096 of 10000 bytes
// go through, the next call starts at byte 4096. Empty content makes no call and succeeds.
Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      // A signal came before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return fail(os_error_from_errno(errno));
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::string temporary_name(std::string_view name) {
  // One generator per thread, seeded once, so threads share no state and need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return fmt::format(".{}.tmp-{:016x}", name, random());
}

Result<void> write_and_sync(int fd, std::string_view content, std::optional<mode_t> mode) {
  // The umask takes bits away from the mode given at creation; fchmod sets it exactly, before any
  // content is in the file.
  if (mode && ::fchmod(fd, *mode) != 0) return fail(os_error_from_errno(errno));
  TRY(write_all(fd, content));
  // Has to come before the rename: otherwise a crash could leave the target's name on content that
  // never reached the disk.
  if (::fsync(fd) != 0) return fail(os_error_from_errno(errno));
  return {};
}

// Renames without replacing an entry at `to`. A file system that cannot do
// so in one step (EINVAL) gets a check before the rename.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  struct stat existing {};
  // lstat does not follow links, so a dangling symbolic link at `to` also counts as taken.
  if (::lstat(to.c_str(), &existing) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

Error file_too_large_error(std::uint64_t max_bytes) {
  // Whole multiples alone are shown in MiB; a limit of 4 bytes would otherwise divide down to 0.
  return Error(max_bytes % kMiB == 0 ? fmt::format("File is larger than {} MiB", max_bytes / kMiB)
                                     : fmt::format("File is larger than {} bytes", max_bytes));
}

}  // namespace

Result<std::string> read_open_regular_file(int fd, std::uint64_t max_bytes) {
  struct stat info {};
  // Asks about the open descriptor, not a path, so the file checked is the one read even if its
  // name is replaced meanwhile.
  if (::fstat(fd, &info) != 0) return fail(os_error_from_errno(errno));
  if (S_ISDIR(info.st_mode)) return fail(os_error_from_errno(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail("Not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return fail(file_too_large_error(max_bytes));

  std::string content;
  content.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_from_errno(errno));
    }
    content.append(buffer, static_cast<size_t>(n));
    // A file that grows while it is read is held to the same limit.
    if (content.size() > max_bytes) return fail(file_too_large_error(max_bytes));
  }
}

// O_NONBLOCK keeps the open itself from waiting for a writer (a FIFO); the
// type check comes before the first read.
Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist at the path;
    // it counts as absent.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return fail(os_error_from_errno(errno));
  }
  return std::optional<std::string>(TRY(read_open_regular_file(fd.get(), max_bytes)));
}

Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  auto content = read_regular_file(path, max_bytes);
  if (content && *content && !is_valid_utf8(**content)) return fail("stream did not contain valid UTF-8");
  return content;
}

Result<void> create_folder(const std::filesystem::path& folder, mode_t mode) {
  // A trailing slash leaves the file name empty. Taking "a/b/" as "a/b" makes b the folder that
  // gets `mode`, rather than one of the ancestors.
  std::filesystem::path target = folder.has_filename() ? folder : folder.parent_path();
  if (target.empty()) return {};
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) return {};
  if (target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return fail(os_error(ec));
  }
  if (::mkdir(target.c_str(), mode) == 0) return {};
  // Kept at once, because the directory check below may overwrite errno.
  int mkdir_errno = errno;
  if (mkdir_errno == EEXIST && std::filesystem::is_directory(target, ec)) return {};  // made meanwhile
  return fail(os_error_from_errno(mkdir_errno));
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content,
                                   std::optional<mode_t> mode) {
  const std::filesystem::path folder = path.parent_path();
  // A bare file name has an empty parent path, which stands for the current folder.
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return fail(os_error_from_errno(errno));
  return write_file_atomically_at(dir.get(), path.filename().string(), content, mode);
}

Result<void> write_file_atomically_at(int dir_fd, const std::string& name, std::string_view content,
                                      std::optional<mode_t> mode) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporary_name(name);
    // O_EXCL fails with EEXIST when the name is taken, even by a link, and the loop then draws
    // another name.
    fd = ::openat(dir_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode.value_or(0666));
    if (fd < 0 && errno != EEXIST) return fail(os_error_from_errno(errno));
  }
  if (fd < 0) return fail(os_error_from_errno(EEXIST));

  UniqueFd file(fd);
  Result<void> done = write_and_sync(file.get(), content, mode);
  // Closing can report a late write error, so it is checked before the rename; an earlier error is
  // kept in preference to this one.
  if (file.close() != 0 && done) done = fail(os_error_from_errno(errno));
  if (done && ::renameat(dir_fd, temporary.c_str(), dir_fd, name.c_str()) != 0) done = fail(os_error_from_errno(errno));
  if (!done) {
    ::unlinkat(dir_fd, temporary.c_str(), 0);
    return done;
  }
  // Durability of the rename itself; the new content is already on disk, so
  // a failure here is not worth failing the write for.
  ::fsync(dir_fd);
  return {};
}

Result<std::filesystem::path> move_aside(const std::filesystem::path& path, std::string_view suffix) {
  for (int n = 0; n < kMoveAsideNames; ++n) {
    std::filesystem::path aside = path;
    // With the suffix ".bad" the names tried are path.bad, path.bad.1 and so on up to path.bad.99.
    aside += n == 0 ? std::string(suffix) : fmt::format("{}.{}", suffix, n);
    if (rename_no_replace(path, aside) == 0) return aside;
    // Both codes mean that the name is taken (ENOTEMPTY by a folder with entries), so the next one
    // is tried.
    if (errno != EEXIST && errno != ENOTEMPTY) return fail(os_error_from_errno(errno));
  }
  return fail(os_error_from_errno(EEXIST));
}

}  // namespace tavio
