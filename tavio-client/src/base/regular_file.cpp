/*
 * Reads a whole file through a descriptor the caller has opened and still has to close. Type and
 * size are checked with fstat on that same descriptor, so the checks and the reads concern one
 * file even if its path is replaced.
 */
#include "base/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/file_io.h"

namespace tavio {
namespace {

Error too_large(std::uint64_t max_bytes) { return Error(fmt::format("File is larger than {} bytes", max_bytes)); }

}  // namespace

Result<std::string> read_open_regular_file(int fd, std::uint64_t max_bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(os_error_from_errno(errno));
  if (S_ISDIR(info.st_mode)) return fail(os_error_from_errno(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail("Not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return fail(too_large(max_bytes));

  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_from_errno(errno));
    }
    content.append(buffer, static_cast<std::size_t>(n));
    // The fstat size holds only for that moment. Checked after each append, the content passes the
    // limit by at most one 64 KiB buffer.
    if (content.size() > max_bytes) return fail(too_large(max_bytes));
  }
}

}  // namespace tavio
