#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include <fmt/format.h>

#include "text/quote.h"
#include "text/utf8.h"

namespace tavio {
namespace {

// Closes the descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  // Closes now, so that a failing close (a late write error) is seen.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_from_errno(errno));
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return path.parent_path() / fmt::format(".{}.tmp-{:016x}", path.filename().string(), random());
}

// Durability of the rename itself; the new content is already on disk, so a
// failure here is not worth failing the write for.
void sync_folder(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

Result<void> write_and_sync(int fd, std::string_view content, std::optional<mode_t> mode) {
  if (mode && ::fchmod(fd, *mode) != 0) return fail(os_error_from_errno(errno));
  if (auto written = write_all(fd, content); !written) return written;
  if (::fsync(fd) != 0) return fail(os_error_from_errno(errno));
  return {};
}

}  // namespace

Error os_error(std::error_code code) { return Error(fmt::format("{} (os error {})", code.message(), code.value())); }

Error os_error_from_errno(int errnum) { return os_error(std::error_code(errnum, std::system_category())); }

Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return fail(os_error_from_errno(errno));
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_from_errno(errno));
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(text));
}

Result<void> create_folder(const std::filesystem::path& folder, mode_t mode) {
  std::filesystem::path target = folder.has_filename() ? folder : folder.parent_path();
  if (target.empty()) return {};
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) return {};
  if (target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return fail(os_error(ec));
  }
  if (::mkdir(target.c_str(), mode) == 0) return {};
  int mkdir_errno = errno;
  if (mkdir_errno == EEXIST && std::filesystem::is_directory(target, ec)) return {};  // made meanwhile
  return fail(os_error_from_errno(mkdir_errno));
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content,
                                   std::optional<mode_t> mode) {
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporary_sibling(path);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
    if (fd < 0 && errno != EEXIST) return fail(os_error_from_errno(errno));
  }
  if (fd < 0) return fail(os_error_from_errno(EEXIST));

  FileDescriptor file(fd);
  Result<void> done = write_and_sync(file.get(), content, mode);
  if (file.close() != 0 && done) done = fail(os_error_from_errno(errno));
  if (done && ::rename(temporary.c_str(), path.c_str()) != 0) done = fail(os_error_from_errno(errno));
  if (!done) {
    ::unlink(temporary.c_str());
    return done;
  }
  sync_folder(path.parent_path());
  return {};
}

}  // namespace tavio
