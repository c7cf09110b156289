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

// std::expected of libstdc++ 12 is not [[nodiscard]]; this one is, and the
// build turns a dropped Result into an error.
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
};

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

namespace detail {

template <class T, class E>
T take_value(std::expected<T, E>&& result) {
  return std::move(*result);
}

template <class E>
void take_value(std::expected<void, E>&&) {}

}  // namespace detail

}  // namespace tavio

// Passing an error up: `auto value = TRY(result_of_call());` gives the value
// of a success and returns the error of a failure from the enclosing
// function, which returns a Result. TRY_CONTEXT(expr, message) returns the
// error wrapped in `message` (evaluated only on failure) instead.
#define TRY(...)                                                                   \
  __extension__({                                                                  \
    auto&& tavio_try_result_ = (__VA_ARGS__);                                      \
    if (!tavio_try_result_) return ::tavio::fail(std::move(tavio_try_result_).error()); \
    ::tavio::detail::take_value(std::move(tavio_try_result_));                     \
  })

#define TRY_CONTEXT(expr, message)                                                          \
  __extension__({                                                                           \
    auto&& tavio_try_result_ = (expr);                                                      \
    if (!tavio_try_result_) return ::tavio::fail(std::move(tavio_try_result_).error().context(message)); \
    ::tavio::detail::take_value(std::move(tavio_try_result_));                              \
  })
