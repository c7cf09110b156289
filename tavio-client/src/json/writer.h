#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavio::json {

// Builds JSON text. Compact output has no whitespace at all. Pretty output
// puts every member and element on its own line, indented two spaces per
// level, with ": " after keys, empty containers as {} and [], and no line
// feed after the last closing bracket. Writing cannot fail: strings are
// written as given (quote, backslash and control characters escaped, all
// other bytes unchanged).
class Writer {
 public:
  enum class Style { Compact, Pretty };
  explicit Writer(Style style = Style::Compact) : pretty_(style == Style::Pretty) {}

  void null();
  void boolean(bool b);
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  void integer(I i) {
    if constexpr (std::is_signed_v<I>) {
      signed_integer(i);
    } else {
      unsigned_integer(i);
    }
  }
  // Non-finite numbers have no JSON form and are written as null.
  void floating(double d);
  void string(std::string_view s);

  void begin_object();
  void key(std::string_view k);
  void end_object();
  void begin_array();
  void end_array();

  // Room for this many bytes of text, so that a long output grows once.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void signed_integer(std::int64_t i);
  void unsigned_integer(std::uint64_t u);
  void before_value();
  void next_line_item();
  void close(char bracket);
  void quoted(std::string_view s);

  bool pretty_;
  bool after_key_ = false;
  std::vector<bool> has_items_;  // one entry per open container
  std::string out_;
};

}  // namespace tavio::json
