#pragma once

#include <any>
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace tavio {

// The error value of the whole client: a message, the error it was raised
// over (its cause), and optionally a typed payload for failures that callers
// recognise by type rather than by text (authentication failures, for one).
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  template <class T>
  static Error with_payload(std::string message, T payload) {
    Error e(std::move(message));
    e.payload_ = std::move(payload);
    return e;
  }

  // A new error with `message` whose cause is this one.
  Error context(std::string message) const& {
    Error outer(std::move(message));
    outer.cause_ = std::make_shared<const Error>(*this);
    return outer;
  }
  Error context(std::string message) && {
    Error outer(std::move(message));
    outer.cause_ = std::make_shared<const Error>(std::move(*this));
    return outer;
  }

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }

  // The message followed by every cause, joined with ": ".
  std::string chain() const;

  // The innermost cause (this error when it has none).
  const Error& root_cause() const;

  // The first payload of type T on this error or any of its causes.
  template <class T>
  const T* find() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
      if (const T* p = std::any_cast<T>(&e->payload_)) return p;
    }
    return nullptr;
  }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  std::any payload_;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

inline std::unexpected<Error> fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}

// Wraps the error of a failed result with a context message, for the common
// `if (!r) return fail_with(r, "...")` pattern.
template <class T>
std::unexpected<Error> fail_with(Result<T>& failed, std::string message) {
  return std::unexpected<Error>(std::move(failed.error()).context(std::move(message)));
}

}  // namespace tavio
