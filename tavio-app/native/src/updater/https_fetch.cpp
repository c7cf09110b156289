#include "updater/https_fetch.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "http/status_text.h"

namespace tavio::app::updater {
namespace {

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
  if (download->body.size() + length > download->limits.max_bytes) {
    download->too_large = true;
    return 0;  // ends the transfer
  }
  download->body.append(data, length);
  long status = status_of(download->handle);
  if (download->progress && status >= 200 && status <= 299) {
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

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  return url.size() > scheme.size() && std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

Result<std::string> fetch_https(std::string_view url, std::string_view what, const FetchLimits& limits,
                                const FetchProgress& progress) {
  if (!limits.allow_http && !is_https_url(url)) return fail(fmt::format("{} is not an https address", what));
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return fail(curl_easy_strerror(global));
  CurlHandle curl;
  if (curl.handle == nullptr) return fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY));

  const std::string address(url);
  char detail[CURL_ERROR_SIZE] = "";
  Download download{curl.handle, limits, progress, {}, false};
  curl_easy_setopt(curl.handle, CURLOPT_URL, address.c_str());
  const char* protocols = limits.allow_http ? "http,https" : "https";
  curl_easy_setopt(curl.handle, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl.handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl.handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl.handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl.handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
  curl_easy_setopt(curl.handle, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl.handle, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, &download);
  curl_blob certificates{};
  if (limits.trusted_certificates) {
    certificates.data = const_cast<char*>(limits.trusted_certificates->data());
    certificates.len = limits.trusted_certificates->size();
    certificates.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(curl.handle, CURLOPT_CAINFO_BLOB, &certificates);
  }

  const CURLcode code = curl_easy_perform(curl.handle);
  if (download.too_large) return fail(fmt::format("{} is larger than {} bytes", what, limits.max_bytes));
  if (code != CURLE_OK) {
    return fail(fmt::format("{} could not be fetched: {}", what, detail[0] != '\0' ? detail : curl_easy_strerror(code)));
  }
  long status = status_of(curl.handle);
  if (status < 200 || status > 299) return fail(fmt::format("{} answered {}", what, http::status_text(status)));
  return std::move(download.body);
}

}  // namespace tavio::app::updater
