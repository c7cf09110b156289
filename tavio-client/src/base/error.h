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

  // `context` whose new error carries `payload`.
  template <class T>
  Error context(std::string message, T payload) && {
    Error outer = std::move(*this).context(std::move(message));
    outer.payload_ = std::move(payload);
    return outer;
  }

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }

  // The message followed by every cause, joined with ": ".
  std::string chain() const;

  // The innermost cause (this error when it has none).
  const Error& root_cause() const;

  // The payload of type T of this error itself, not of its causes.
  template <class T>
  const T* payload() const {
    return std::any_cast<T>(&payload_);
  }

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
// function, whose error type it must be. TRY_CONTEXT(expr, message) returns
// the Error wrapped in `message` (evaluated only on failure) instead.
#define TRY(...) TAVIO_TRY_(TAVIO_TRY_NAME_(__COUNTER__), __VA_ARGS__)
#define TRY_CONTEXT(expr, message) TAVIO_TRY_CONTEXT_(TAVIO_TRY_NAME_(__COUNTER__), expr, message)
// For a function of another error type: TRY_MAP(expr, convert) returns
// std::unexpected(convert(error)), `convert` being evaluated only on failure.
#define TRY_MAP(expr, ...) TAVIO_TRY_MAP_(TAVIO_TRY_NAME_(__COUNTER__), expr, __VA_ARGS__)

// One name per use, so a TRY inside a lambda inside a TRY shadows nothing.
#define TAVIO_TRY_NAME_(n) TAVIO_TRY_JOIN_(tavio_try_result_, n)
#define TAVIO_TRY_JOIN_(a, b) a##b

#define TAVIO_TRY_(r, ...)                                           \
  __extension__({                                                    \
    auto r = (__VA_ARGS__);                                          \
    if (!r) return ::std::unexpected(std::move(r).error());          \
    ::tavio::detail::take_value(std::move(r));                       \
  })

#define TAVIO_TRY_MAP_(r, expr, ...)                                 \
  __extension__({                                                    \
    auto r = (expr);                                                 \
    if (!r) return ::std::unexpected((__VA_ARGS__)(std::move(r).error())); \
    ::tavio::detail::take_value(std::move(r));                       \
  })

#define TAVIO_TRY_CONTEXT_(r, expr, message)                         \
  __extension__({                                                    \
    auto r = (expr);                                                 \
    if (!r) return ::tavio::fail(std::move(r).error().context(message)); \
    ::tavio::detail::take_value(std::move(r));                       \
  })
