#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>

#include "api/client.h"
#include "api/client_shared.h"
#include "base/file_io.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "base/unique_fd.h"
#include "http/status_text.h"
#include "text/quote.h"

namespace tavio::api {
namespace {

// Below this size libcurl sends a body given whole in one write with the
// request's head.
constexpr std::uint64_t kWholeUploadBytes = 64 * 1024;

// Opened without waiting: a FIFO put in the file's place must not hang the sync.
Result<UniqueFd> open_regular_file(const std::filesystem::path& path, struct stat& info) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return fail(os_error_from_errno(errno));
  if (::fstat(fd.get(), &info) != 0) return fail(os_error_from_errno(errno));
  if (!S_ISREG(info.st_mode)) return fail(Error("Not a regular file"));
  return fd;
}

bool same_status(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads the file as it is sent. The last bytes are held back until the file
// is known to end there with the announced content, so a file that changed
// meanwhile never arrives whole: a file still as its hash was taken need
// only keep its status while it is read; any other is hashed as it is sent.
class HashedFileBody {
 public:
  HashedFileBody(UniqueFd fd, const struct stat& opened, bool hash_known, std::string_view expected_sha256,
                 std::string shown)
      : fd_(std::move(fd)),
        opened_(opened),
        size_(static_cast<std::uint64_t>(opened.st_size)),
        hash_known_(hash_known),
        expected_(expected_sha256),
        shown_(std::move(shown)) {}

  // The whole file, checked as its last bytes are.
  Result<std::string> read_whole() {
    std::string content(size_, '\0');
    TRY(read(content));
    return content;
  }

  Result<std::size_t> read(std::span<char> buffer) {
    const std::uint64_t left = size_ - sent_;
    if (left == 0) {
      TRY(check_end());
      return 0;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = ::read(fd_.get(), buffer.data() + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(os_error_from_errno(errno).context(fmt::format("Failed to read file {}", shown_)));
      if (n == 0) return fail(changed());  // shorter than it was
      got += static_cast<std::size_t>(n);
    }
    if (!hash_known_) hasher_.update(std::string_view(buffer.data(), got));
    sent_ += got;
    if (sent_ == size_) {
      TRY(check_end());
    }
    return got;
  }

 private:
  // Once: the file ends where it ended when opened, with the content that
  // was announced.
  Result<void> check_end() {
    if (checked_) return {};
    checked_ = true;
    char more;
    ssize_t n = 0;
    do n = ::read(fd_.get(), &more, 1);
    while (n < 0 && errno == EINTR);
    if (n != 0 || !(hash_known_ ? status_kept() : hasher_.finish_hex() == expected_)) return fail(changed());
    return {};
  }

  bool status_kept() const {
    struct stat now {};
    return ::fstat(fd_.get(), &now) == 0 && same_status(now, opened_);
  }

  Error changed() const { return Error(fmt::format("File {} changed while it was uploaded", shown_)); }

  UniqueFd fd_;
  const struct stat opened_;
  const std::uint64_t size_;
  const bool hash_known_;
  const std::string expected_;
  const std::string shown_;
  std::uint64_t sent_ = 0;
  bool checked_ = false;
  Sha256 hasher_;
};

}  // namespace

Result<void> ApiClient::upload_file(std::string_view upload_url, const std::filesystem::path& local_path,
                                    std::string_view hash, std::string_view content_sha256,
                                    std::optional<HashTaken> taken) const {
  const std::string shown = to_valid_utf8(local_path.native());
  log::debug(kApiLog, "Uploading file {}", shown);
  struct stat opened {};
  auto fd = TRY_CONTEXT(open_regular_file(local_path, opened), fmt::format("Failed to read file {}", shown));
  const bool hash_known = taken && unchanged_since_hashed(*taken, opened);
  const auto size = static_cast<std::uint64_t>(opened.st_size);
  auto body = std::make_shared<HashedFileBody>(std::move(fd), opened, hash_known, content_sha256, shown);

  http::Request request{
      .method = http::Method::Put,
      .url = std::string(upload_url),
      .headers = {{"Content-Type", "application/octet-stream"}, {"x-amz-meta-sha256", std::string(hash)}},
      .secret_url = true,
  };
  // A small file is read before it is sent, so that it leaves with the
  // request's head; a larger one is streamed.
  if (size < kWholeUploadBytes) {
    request.body = TRY(body->read_whole());
  } else {
    request.streamed_body =
        http::StreamedBody{.size = size, .read = [body](std::span<char> buffer) { return body->read(buffer); }};
  }
  const http::Response response = TRY(shared_->http.send(request));
  if (response.status < 200 || response.status > 299)
    return fail(fmt::format("File upload failed: {} - {}", http::status_text(response.status), response.body_excerpt()));
  log::info(kApiLog, "Uploaded: {}", shown);
  return {};
}

}  // namespace tavio::api
