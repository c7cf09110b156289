#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavio::json {

// Arrays and objects that are decoded (into records, lists, maps or values)
// nest at most this deep; skipped values may nest to any depth.
inline constexpr int kMaxDepth = 127;

template <class T>
struct Codec;
class Value;

// A strict, streaming cursor over one JSON text. Decoders pull values from
// it directly, so no intermediate tree is built. Every read returns false on
// failure; the first failure is kept, with the place it was noticed, and
// every later call fails too. The text must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // The kind of the value ahead, after whitespace; nothing is consumed.
  enum class Next { Null, Bool, Number, String, Array, Object, End, Other };
  Next peek();

  bool read_null();
  bool read_bool(bool& out);
  template <std::integral I>
  bool read_integer(I& out);
  bool read_double(double& out);
  bool read_string(std::string& out);

  // Reads an array, calling `element(index)` (returning bool) with the reader
  // at the start of each element; it must consume exactly that element or
  // fail. Anything but an array fails with a type error naming `expected`.
  template <class F>
  bool read_array(std::string_view expected, F&& element);

  // Reads an object, calling `member(key)` (returning bool) with the reader
  // after the colon; it must consume the member's value or fail. `key` is
  // valid only until the value is read.
  template <class F>
  bool read_object(std::string_view expected, F&& member);

  // Consumes one well-formed value of any depth without decoding it.
  bool skip_value();
  // The same, giving the value's own text as it stands in the input.
  bool skip_value(std::string_view& text);

  // Failures: each records the failure (unless one is already recorded) and
  // returns false. `fail_type` describes the value ahead, consuming it.
  bool fail_type(std::string_view expected);
  bool fail(std::string text);          // at the last byte read
  bool fail_at_next(std::string text);  // at the byte ahead
  bool fail_at_key(std::string text);   // at the object key just read

  // Only whitespace may follow the value.
  bool finish();

  bool failed() const { return failed_; }
  // The recorded failure as "{text} at line {L} column {C}".
  Error error() const;

 private:
  struct Number {
    enum class Kind { Uint, Int, Double } kind;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double d = 0;
  };

  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
  void skip_space() {
    while (p_ != end_ && is_space(*p_)) ++p_;
  }
  bool scan_number(Number& out);
  bool scan_string(std::string* out);  // out == nullptr: skip
  bool scan_key(std::string_view& key);
  bool expect_literal(std::string_view rest);
  bool enter();
  void leave() { --depth_; }
  static std::string describe_number(const Number& n);
  bool fail_number(const Number& n, std::string_view expected, bool in_range_as_value);
  template <std::integral I>
  static constexpr std::string_view integer_name();
  bool record(std::string text, std::size_t consumed);

  friend struct Codec<Value>;  // reads numbers of every kind

  // Separators inside containers: after '[' or ',' (or '{' or ','), whether
  // another element follows; consumes the closing bracket when not.
  bool array_continues(bool first, bool& more);
  bool object_continues(bool first, bool& more);

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  const char* key_end_ = nullptr;
  std::string key_scratch_;
  bool failed_ = false;
  std::string error_text_;
  std::size_t error_offset_ = 0;
};

template <std::integral I>
constexpr std::string_view Reader::integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

template <std::integral I>
bool Reader::read_integer(I& out) {
  static_assert(!std::is_same_v<I, bool>);
  if (peek() != Next::Number) return fail_type(integer_name<I>());
  Number n;
  if (!scan_number(n)) return false;
  using L = std::numeric_limits<I>;
  if (n.kind == Number::Kind::Uint) {
    if (n.u <= static_cast<std::uint64_t>(L::max())) {
      out = static_cast<I>(n.u);
      return true;
    }
  } else if (n.kind == Number::Kind::Int) {
    if constexpr (std::is_signed_v<I>) {
      if (n.i >= static_cast<std::int64_t>(L::min())) {
        out = static_cast<I>(n.i);
        return true;
      }
    }
  }
  return fail_number(n, integer_name<I>(), n.kind != Number::Kind::Double);
}

template <class F>
bool Reader::read_array(std::string_view expected, F&& element) {
  if (peek() != Next::Array) return fail_type(expected);
  ++p_;
  if (!enter()) return false;
  bool more = false;
  for (std::size_t index = 0;; ++index) {
    if (!array_continues(index == 0, more)) return false;
    if (!more) break;
    if (!element(index)) return false;
  }
  leave();
  return true;
}

template <class F>
bool Reader::read_object(std::string_view expected, F&& member) {
  if (peek() != Next::Object) return fail_type(expected);
  ++p_;
  if (!enter()) return false;
  bool more = false;
  for (bool first = true;; first = false) {
    if (!object_continues(first, more)) return false;
    if (!more) break;
    std::string_view key;
    if (!scan_key(key)) return false;
    if (!member(key)) return false;
  }
  leave();
  return true;
}

}  // namespace tavio::json
