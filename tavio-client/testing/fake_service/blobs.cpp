#include "fake_service/blobs.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "base/file_io.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "base/sha256.h"

namespace tavio::testing::fake {
namespace {

constexpr std::uint64_t kBlobLimit = std::uint64_t{1} << 30;

// A blob name is a hash: anything else in its place would name a path.
bool is_blob_name(std::string_view name) {
  return name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

Result<SharedBytes> read_blob(const std::filesystem::path& blob_folder, const std::string& blob,
                              const std::string& path, std::map<std::string, SharedBytes>& read) {
  if (!is_blob_name(blob)) return fail(Error(fmt::format("file {} names no blob: {}", path, blob)));
  if (auto known = read.find(blob); known != read.end()) return known->second;
  auto content = TRY_CONTEXT(read_regular_file(blob_folder / blob, kBlobLimit),
                             fmt::format("Failed to read the bytes of {}", path));
  if (!content) return fail(Error(fmt::format("the bytes of {} are missing", path)));
  return read.emplace(blob, std::make_shared<const std::string>(std::move(*content))).first->second;
}

// Written in place, never truncated: a blob left short by a killed service
// is written whole by the next save of its bytes (its row comes only after),
// and two saves of the same bytes at once write the same bytes.
Result<std::string> write_blob(const std::filesystem::path& blob_folder, const std::string& bytes) {
  std::string name = sha256_hex(bytes);
  const std::filesystem::path blob = blob_folder / name;
  // Made new in one call, as nearly every blob is; one already there is
  // written again only when it is short.
  UniqueFd fd(::open(blob.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0 && errno == EEXIST) {
    struct stat held {};
    if (::stat(blob.c_str(), &held) == 0 && static_cast<std::uint64_t>(held.st_size) == bytes.size()) return name;
    fd = UniqueFd(::open(blob.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  }
  if (fd.get() < 0) return fail(os_error_from_errno(errno));
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::pwrite(fd.get(), bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_from_errno(errno));
    at += static_cast<std::size_t>(n);
  }
  if (fd.close() != 0) return fail(os_error_from_errno(errno));
  return name;
}

}  // namespace tavio::testing::fake
