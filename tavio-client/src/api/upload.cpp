#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>

#include "api/client.h"
#include "api/client_shared.h"
#include "base/file_io.h"
#include "base/log.h"
#include "http/status_text.h"
#include "text/quote.h"

namespace tavio::api {
namespace {

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_from_errno(errno));
  struct stat info {};
  std::string content;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) content.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(os_error_from_errno(err));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace

Result<void> ApiClient::upload_file(std::string_view upload_url, const std::filesystem::path& local_path,
                                    std::string_view hash) const {
  const std::string shown = to_valid_utf8(local_path.native());
  log::debug(kLog, "Uploading file {}", shown);
  auto content = read_whole_file(local_path);
  if (!content) return fail_with(content, fmt::format("Failed to read file {}", shown));

  http::Request request{
      .method = http::Method::Put,
      .url = std::string(upload_url),
      .headers = {{"Content-Type", "application/octet-stream"}, {"x-amz-meta-sha256", std::string(hash)}},
      .body = std::move(*content),
      .secret_url = true,
  };
  auto response = shared_->http.send(request);
  if (!response) return std::unexpected(std::move(response.error()));
  if (response->status < 200 || response->status > 299)
    return fail(fmt::format("File upload failed: {} - {}", http::status_text(response->status), response->text()));
  log::info(kLog, "Uploaded: {}", shown);
  return {};
}

}  // namespace tavio::api
