/*
 * Appends JSON text to one string as the caller walks its data. Each value first passes through
 * before_value, which uses the flag set by key and the stack of open containers to decide whether
 * a comma or a new line is due. The caller keeps the order: a key before each member's value, and
 * an end call for each begin, since key and the end calls read the top of that stack.
 */
#include "json/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/number_text.h"
#include "json/plain_run.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace tavio::json {

std::string double_text(double d) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string text(buf, end);
  // Keeps a whole double a double when read back: 200.0 comes out of to_chars as 200 and becomes
  // 200.0, while 1e+300 is left alone. Infinity would turn into "inf.0", so floating filters it
  // out first.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::signed_integer(std::int64_t i) {
  before_value();
  // Enough for the longest case, the 20 characters of INT64_MIN.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, end);
}

void Writer::unsigned_integer(std::uint64_t u) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, end);
}

void Writer::floating(double d) {
  if (!std::isfinite(d)) {
    // null() does its own before_value, so calling that earlier here would add a second comma.
    null();
    return;
  }
  before_value();
  out_ += double_text(d);
}

void Writer::string(std::string_view s) {
  before_value();
  quoted(s);
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  // Pushed after before_value, which must mark the enclosing container and not this new one.
  has_items_.push_back(false);
}

void Writer::key(std::string_view k) {
  next_line_item();
  quoted(k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::end_object() { close('}'); }

void Writer::begin_array() {
  before_value();
  out_ += '[';
  has_items_.push_back(false);
}

void Writer::end_array() { close(']'); }

// A value after a key continues that line, and a top-level value needs nothing before it.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
  } else if (!has_items_.empty()) {
    next_line_item();  // an array element
  }
}

void Writer::next_line_item() {
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (pretty_) {
    out_ += '\n';
    out_.append(2 * has_items_.size(), ' ');
  }
}

void Writer::close(char bracket) {
  bool had_items = has_items_.back();
  // Popped before indenting, so the bracket lines up with the line that opened the container.
  has_items_.pop_back();
  if (pretty_ && had_items) {
    out_ += '\n';
    out_.append(2 * has_items_.size(), ' ');
  }
  out_ += bracket;
}

void Writer::quoted(std::string_view s) {
  // Most strings are printable ASCII: one look shows it, and they go out whole.
  if (plain_run(s.data(), s.data() + s.size()) == s.size()) {
    const std::size_t at = out_.size();
    // Bytes before `at` are kept; the callback fills the rest and returns the final length.
    out_.resize_and_overwrite(at + s.size() + 2, [&](char* text, std::size_t) {
      text[at] = '"';
      std::memcpy(text + at + 1, s.data(), s.size());
      text[at + s.size() + 1] = '"';
      return at + s.size() + 2;
    });
    return;
  }
  // JSON text is UTF-8: bytes that are not (a file name, say) must not make
  // the whole answer unreadable.
  if (!is_valid_utf8(s)) return quoted(to_valid_utf8(s));
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  // Start of the bytes not yet copied. For a"b the quote flushes a and sets run to 2, and the
  // append after the loop adds b.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as below 0x20.
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 0xF];
    }
  }
  out_.append(s.data() + run, s.size() - run);
  out_ += '"';
}

}  // namespace tavio::json
