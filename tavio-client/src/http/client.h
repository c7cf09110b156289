#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tavio::http {

enum class Method { Get, Post, Put };

// A body read piece by piece while it is sent, so that it never has to be
// in memory whole.
struct StreamedBody {
  std::uint64_t size = 0;  // sent as the content length
  // Copies the next bytes into `buffer` and answers how many (0 only once
  // `size` bytes are given); an error ends the request with that error.
  std::function<Result<std::size_t>(std::span<char> buffer)> read;
};

struct Request {
  Method method = Method::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent with its length; a request without a body sends no content type.
  std::optional<std::string> body{};
  // For a PUT, in place of `body`.
  std::optional<StreamedBody> streamed_body{};
  // The address itself authorises the request (an upload address): it is
  // kept out of every error text.
  bool secret_url = false;
};

// The payload of a request that could not be sent or answered in time, for
// callers that tell an unreachable service from a refusal by type.
struct TransportFailure {};

struct Response {
  long status = 0;
  std::string body;

  // The body as text for messages: bytes that are not UTF-8 become U+FFFD.
  std::string text() const;
};

// The one HTTP client of the process. Copies share one pool of connections,
// so requests from every thread reuse open connections. Only http and https
// are spoken, redirects are never followed, nothing is printed.
class Client {
 public:
  // `total_timeout` bounds each request from connecting to the end of the
  // answer body.
  static Result<Client> create(std::chrono::milliseconds total_timeout);

  // Fails only when the request cannot be sent or answered in time, with
  // "error sending request for url (...)" ("error sending request" for a
  // secret address) over libcurl's reason, which carries a TransportFailure.
  // Any status is an answer.
  Result<Response> send(const Request& request) const;

 private:
  struct Pool;
  explicit Client(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
  std::shared_ptr<Pool> pool_;
};

}  // namespace tavio::http
