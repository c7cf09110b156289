#include "http/client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

#include "base/mutex.h"
#include "text/control_chars.h"
#include "text/quote.h"

namespace tavio::http {

// Easy handles are reused (each keeps its connections) and share one
// connection cache, DNS cache and TLS session cache through a share handle.
// Locking: `idle` is protected by idle_mutex; share_locks guard curl's own
// shared caches, taken and released by curl through the callbacks below.
struct Client::Pool {
  std::chrono::milliseconds timeout;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  Mutex idle_mutex;
  std::vector<CURL*> idle GUARDED_BY(idle_mutex);

  ~Pool() {
    for (CURL* handle : idle) curl_easy_cleanup(handle);
    if (share != nullptr) curl_share_cleanup(share);
  }

  CURL* acquire() {
    {
      MutexLock lock(idle_mutex);
      if (!idle.empty()) {
        CURL* handle = idle.back();
        idle.pop_back();
        curl_easy_reset(handle);
        return handle;
      }
    }
    return curl_easy_init();
  }

  void release(CURL* handle) {
    MutexLock lock(idle_mutex);
    idle.push_back(handle);
  }
};

namespace {

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).unlock();
}

struct Download {
  std::string* body = nullptr;
  std::size_t limit = 0;
  bool over_limit = false;
};

// Past the limit the transfer stops: a huge answer is never held whole.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const size_t n = size * count;
  if (n > download->limit - download->body->size()) {
    download->over_limit = true;
    return CURL_WRITEFUNC_ERROR;
  }
  download->body->append(data, n);
  return n;
}

struct Upload {
  const StreamedBody* streamed = nullptr;
  std::optional<Error> failed;  // what ended the body
};

size_t feed_upload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  auto n = upload->streamed->read(std::span<char>(buffer, size * count));
  if (n) return *n;
  upload->failed = std::move(n.error());
  return CURL_READFUNC_ABORT;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

bool has_header(const Request& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](unsigned char a, unsigned char b) {
          return std::tolower(a) == std::tolower(b);
        }))
      return true;
  }
  return false;
}

std::string duration_text(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return fmt::format("{} s", duration.count() / 1000);
  return fmt::format("{} ms", duration.count());
}

Error transport_error(const Request& request, CURLcode code, const char* detail, std::chrono::milliseconds timeout) {
  // libcurl's detail text may name the host; for a secret address only the
  // generic reason is kept. Its words for a timeout never say "timed out".
  Error reason = Error::with_payload(code == CURLE_OPERATION_TIMEDOUT ? "the request timed out after " + duration_text(timeout)
                                     : request.secret_url || detail[0] == '\0' ? curl_easy_strerror(code)
                                                                               : detail,
                                     TransportFailure{});
  if (request.secret_url) return std::move(reason).context("error sending request");
  return std::move(reason).context(fmt::format("error sending request for url ({})", request.url));
}

std::string size_text(std::size_t bytes) {
  if (bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
  return fmt::format("{} bytes", bytes);
}

Error over_limit_error(const Request& request) {
  Error reason(fmt::format("the answer is larger than {}, the limit for {}", size_text(request.answer_limit.bytes),
                           request.answer_limit.kind));
  if (request.secret_url) return std::move(reason).context("error reading response body");
  return std::move(reason).context(fmt::format("error reading response body for url ({})", request.url));
}

}  // namespace

std::string Response::body_excerpt() const { return text_prefix(body, kExcerptBytes); }

Result<Client> Client::create(std::chrono::milliseconds total_timeout) {
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return fail(Error(curl_easy_strerror(global)).context("Failed to create HTTP client"));

  auto pool = std::make_shared<Pool>();
  pool->timeout = total_timeout;
  pool->share = curl_share_init();
  if (pool->share == nullptr) return fail(Error("curl_share_init failed").context("Failed to create HTTP client"));
  curl_share_setopt(pool->share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(pool->share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  curl_share_setopt(pool->share, CURLSHOPT_USERDATA, &pool->share_locks);
  for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
    curl_share_setopt(pool->share, CURLSHOPT_SHARE, data);
  return Client(std::move(pool));
}

Result<Response> Client::send(const Request& request) const {
  // A CR LF in a value that came from outside (a token, a hash the service
  // gave) would end its line and add headers of the sender's choosing.
  for (const auto& [name, value] : request.headers) {
    if (has_control_character(name) || has_control_character(value))
      return fail(fmt::format("Refused to send header {}: it holds a control character", quote_text(name)));
  }
  CURL* handle = pool_->acquire();
  if (handle == nullptr) return fail(transport_error(request, CURLE_OUT_OF_MEMORY, "", pool_->timeout));

  Response response;
  Download download{.body = &response.body, .limit = request.answer_limit.bytes};
  Upload upload;
  char detail[CURL_ERROR_SIZE] = "";
  HeaderList headers;
  for (const auto& [name, value] : request.headers) headers.add(name + ": " + value);
  // An empty value removes a header libcurl would add on its own: the form
  // content type of a POST, and the 100-continue wait before a large body.
  if (!has_header(request, "Content-Type")) headers.add("Content-Type:");
  headers.add("Expect:");

  curl_easy_setopt(handle, CURLOPT_SHARE, pool_->share);
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(pool_->timeout.count()));
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);

  const std::string empty;
  const std::string& body = request.body ? *request.body : empty;
  switch (request.method) {
    case Method::Get:
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Post:
      curl_easy_setopt(handle, CURLOPT_POST, 1L);
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      break;
    case Method::Put:
      if (!request.streamed_body) {
        // Given whole, a small body leaves with the request's head in one
        // write instead of following it in a second.
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        break;
      }
      // A known size makes libcurl send Content-Length instead of chunks;
      // larger reads than the 64 KiB default speed up big uploads.
      upload.streamed = &*request.streamed_body;
      curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(handle, CURLOPT_READFUNCTION, feed_upload);
      curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
      curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.streamed->size));
      curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
      break;
  }

  const CURLcode code = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  // The handle must not point at this frame's buffers once it is idle.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  pool_->release(handle);
  if (upload.failed) return fail(std::move(*upload.failed));
  if (download.over_limit) return fail(over_limit_error(request));
  if (code != CURLE_OK) return fail(transport_error(request, code, detail, pool_->timeout));
  return response;
}

}  // namespace tavio::http
