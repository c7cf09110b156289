/*
 * Fetches one document with libcurl, following redirects itself so that allowed_address sees each
 * address before a request goes out. fetch_https loops over fetch_once, which makes one request
 * with a fresh handle and returns either a body or the next address. While a transfer runs,
 * libcurl passes the data to receive, which collects it in a Download and enforces the size limit.
 * One deadline covers the whole chain.
 */
#include "updater/https_fetch.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "context/url.h"
#include "http/status_text.h"

namespace tavio::app::updater {
namespace {

constexpr int kMaxRedirects = 5;

// Lives in fetch_once's frame and refers to the caller's limits and progress, so it must not
// outlast the transfer.
struct Download {
  CURL* handle;
  const FetchLimits& limits;
  const FetchProgress& progress;
  std::string body;
  bool too_large = false;
};

long status_of(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const std::size_t length = size * count;
  // Tested before appending, so the body never grows past the limit: with max_bytes 10 and 8 bytes
  // held, a chunk of 2 fits and a chunk of 3 ends the transfer.
  if (download->body.size() + length > download->limits.max_bytes) {
    download->too_large = true;
    return 0;  // ends the transfer
  }
  download->body.append(data, length);
  long status = status_of(download->handle);
  // The body of a redirect or an error counts towards the limit but is not reported as progress.
  if (download->progress && status >= 200 && status <= 299) {
    // libcurl gives -1 when the server announced no length, which becomes an empty total.
    curl_off_t total = -1;
    curl_easy_getinfo(download->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    download->progress(length, total >= 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
  }
  return length;
}

struct CurlHandle {
  CURL* handle = curl_easy_init();
  ~CurlHandle() { curl_easy_cleanup(handle); }
};

// A 2xx answer's body, or the address a redirect names.
struct Answer {
  std::string body;
  std::optional<std::string> redirect;
};

// One request, redirects not followed: each is checked before it is asked.
Result<Answer> fetch_once(const std::string& address, std::string_view what, const FetchLimits& limits,
                          std::chrono::milliseconds timeout, const FetchProgress& progress) {
  // Runs once per process, and the stored result makes a failed start fail later fetches too.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return fail(curl_easy_strerror(global));
  CurlHandle curl;
  if (curl.handle == nullptr) return fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY));

  char detail[CURL_ERROR_SIZE] = "";
  Download download{curl.handle, limits, progress, {}, false};
  curl_easy_setopt(curl.handle, CURLOPT_URL, address.c_str());
  // Only the scheme the address was let through with.
  curl_easy_setopt(curl.handle, CURLOPT_PROTOCOLS_STR, allowed_address(address, false) ? "https" : "http");
  curl_easy_setopt(curl.handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl.handle, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes libcurl require that the certificate names the host.
  curl_easy_setopt(curl.handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for timeouts, which would disturb other threads.
  curl_easy_setopt(curl.handle, CURLOPT_NOSIGNAL, 1L);
  // Zero would mean no timeout to libcurl, so a deadline already passed becomes 1 ms.
  curl_easy_setopt(curl.handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(timeout.count(), 1)));
  curl_easy_setopt(curl.handle, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl.handle, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, &download);
  curl_blob certificates{};
  if (limits.trusted_certificates) {
    certificates.data = const_cast<char*>(limits.trusted_certificates->data());
    certificates.len = limits.trusted_certificates->size();
    // libcurl reads the caller's string in place; it must stay unchanged until the transfer is
    // over.
    certificates.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(curl.handle, CURLOPT_CAINFO_BLOB, &certificates);
  }

  const CURLcode code = curl_easy_perform(curl.handle);
  // Comes before the check of `code`, because the refused chunk also makes libcurl report a
  // general write error.
  if (download.too_large) return fail(fmt::format("{} is larger than {} bytes", what, limits.max_bytes));
  if (code != CURLE_OK) {
    return fail(fmt::format("{} could not be fetched: {}", what, detail[0] != '\0' ? detail : curl_easy_strerror(code)));
  }
  long status = status_of(curl.handle);
  char* redirect = nullptr;
  curl_easy_getinfo(curl.handle, CURLINFO_REDIRECT_URL, &redirect);
  // The address belongs to the handle and is copied before the handle is cleaned up. A 3xx answer
  // without an address falls through and fails by its status.
  if (status >= 300 && status <= 399 && redirect != nullptr) return Answer{{}, std::string(redirect)};
  if (status < 200 || status > 299) return fail(fmt::format("{} answered {}", what, http::status_text(status)));
  return Answer{std::move(download.body), std::nullopt};
}

}  // namespace

bool allowed_address(std::string_view url, bool loopback_http) {
  auto parsed = parse_url(url);
  return parsed && (parsed->scheme == "https" || (loopback_http && is_loopback_http(*parsed)));
}

Result<std::string> fetch_https(std::string_view url, std::string_view what, const FetchLimits& limits,
                                const FetchProgress& progress) {
  // The time is shared by all requests: if the first takes 2 of 5 minutes, the next has 3 left.
  const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
  std::string address(url);
  for (int redirects = 0;; ++redirects) {
    if (!allowed_address(address, limits.loopback_http)) {
      if (redirects == 0) return fail(fmt::format("{} is not an https address", what));
      return fail(fmt::format("{} redirects to {}, which is not an https address", what, address));
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    Answer answer = TRY(fetch_once(address, what, limits, left, progress));
    if (!answer.redirect) return std::move(answer.body);
    // The count starts at 0, so up to six requests are made; a redirect in the sixth answer fails.
    if (redirects == kMaxRedirects) return fail(fmt::format("{} redirects more than {} times", what, kMaxRedirects));
    address = std::move(*answer.redirect);
  }
}

}  // namespace tavio::app::updater
