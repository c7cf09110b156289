#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/file_limits.h"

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

// The most of an answer's body a request takes in; an answer past it fails
// with an error that names the limit by `kind`, before the rest is read.
struct AnswerLimit {
  std::size_t bytes = 0;
  std::string_view kind;
};

// Service answers in JSON, and those that carry a whole page or document.
inline constexpr AnswerLimit kJsonAnswerLimit{16 * kMiB, "JSON answers"};
inline constexpr AnswerLimit kPageAnswerLimit{64 * kMiB, "page answers"};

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
  AnswerLimit answer_limit = kJsonAnswerLimit;
};

// The payload of a request that could not be sent or answered in time, for
// callers that tell an unreachable service from a refusal by type.
struct TransportFailure {};

struct Response {
  long status = 0;
  std::string body;

  // How much of a body an error or log line quotes.
  static constexpr std::size_t kExcerptBytes = 256;
  // The start of the body as text for messages: at most kExcerptBytes, cut
  // between characters; bytes that are not UTF-8 become U+FFFD.
  std::string body_excerpt() const;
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
  // secret address) over the reason, which carries a TransportFailure, or
  // when the answer's body is larger than the request's limit ("error
  // reading response body ..."), or, before anything is sent, when a header
  // holds a control character. Any status is an answer.
  Result<Response> send(const Request& request) const;

 private:
  struct Pool;
  explicit Client(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
  std::shared_ptr<Pool> pool_;
};

}  // namespace tavio::http
