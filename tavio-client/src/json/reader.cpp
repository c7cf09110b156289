/*
 * Reads JSON by moving one pointer, p_, over a text held in memory. peek names the next value by
 * its first byte, the read_ calls check that kind and then scan, the container calls tell whether
 * another element follows, and skip_value passes over what the caller does not want. A call that
 * fails returns false and records the first error with the number of bytes read up to it; error()
 * turns that number into a line and column.
 */
#include "json/reader.h"

#include <charconv>
#include <cmath>

#include "json/number_text.h"
#include "json/plain_run.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace tavio::json {
namespace {

// How much of a string of the wrong type an error describes.
constexpr std::size_t kDescribedStringBytes = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes one to four bytes: 0xFC becomes C3 BC, and 0x1F600 becomes F0 9F 98 80. The argument is
// not checked here; scan_string has already refused lone surrogates, and a joined pair reaches
// 0x10FFFF at most.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Judges by the first byte and consumes nothing but whitespace. `nope` therefore counts as Null
// here, and the mismatch comes out when the literal is read.
Reader::Next Reader::peek() {
  skip_space();
  if (p_ == end_) return Next::End;
  switch (*p_) {
    case 'n': return Next::Null;
    case 't':
    case 'f': return Next::Bool;
    case '"': return Next::String;
    case '[': return Next::Array;
    case '{': return Next::Object;
    default: return *p_ == '-' || is_digit(*p_) ? Next::Number : Next::Other;
  }
}

bool Reader::read_null() {
  if (peek() != Next::Null) return fail_type("null");
  ++p_;
  return expect_literal("ull");
}

bool Reader::read_bool(bool& out) {
  if (peek() != Next::Bool) return fail_type("a boolean");
  out = *p_ == 't';
  ++p_;
  return expect_literal(out ? "rue" : "alse");
}

// Takes whole numbers as well, rounded where a double cannot hold them: 9007199254740993 comes out
// as 9007199254740992.
bool Reader::read_double(double& out) {
  if (peek() != Next::Number) return fail_type("f64");
  Number n;
  if (!scan_number(n)) return false;
  switch (n.kind) {
    case Number::Kind::Uint: out = static_cast<double>(n.u); break;
    case Number::Kind::Int: out = static_cast<double>(n.i); break;
    case Number::Kind::Double: out = n.d; break;
  }
  return true;
}

bool Reader::read_string(std::string& out) {
  if (peek() != Next::String) return fail_type("a string");
  out.clear();
  return scan_string(&out);
}

// The byte that does not fit is consumed before the failure is recorded, so the column includes
// it: `nulx` fails at column 4. What follows a complete word is not looked at; the x of `nullx` is
// left for the next call to refuse.
bool Reader::expect_literal(std::string_view rest) {
  for (char c : rest) {
    if (p_ == end_) return fail("EOF while parsing a value");
    if (*p_ != c) {
      ++p_;
      return fail("expected ident");
    }
    ++p_;
  }
  return true;
}

bool Reader::scan_number(Number& out) {
  const char* start = p_;
  bool negative = *p_ == '-';
  if (negative) ++p_;
  if (p_ == end_) return fail("EOF while parsing a value");
  std::uint64_t magnitude = 0;
  bool overflow = false;
  if (*p_ == '0') {
    ++p_;
    if (p_ != end_ && is_digit(*p_)) {
      ++p_;
      return fail("invalid number");
    }
  } else if (is_digit(*p_)) {
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint64_t>::max();
    while (p_ != end_ && is_digit(*p_)) {
      auto digit = static_cast<std::uint64_t>(*p_ - '0');
      // Tested before multiplying, as an unsigned product wraps silently. With 1844674407370955161
      // collected, a further 5 gives the largest 64-bit value and a further 6 sets the flag. The
      // wrapped magnitude is not used after that.
      if (magnitude > (kLimit - digit) / 10) overflow = true;
      magnitude = magnitude * 10 + digit;
      ++p_;
    }
  } else {
    ++p_;
    return fail("invalid number");
  }
  bool is_float = false;
  if (p_ != end_ && *p_ == '.') {
    is_float = true;
    ++p_;
    if (p_ == end_) return fail("EOF while parsing a value");
    if (!is_digit(*p_)) {
      ++p_;
      return fail("invalid number");
    }
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    is_float = true;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_) return fail("EOF while parsing a value");
    if (!is_digit(*p_)) {
      ++p_;
      return fail("invalid number");
    }
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }

  constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;  // of INT64_MIN
  if (!is_float && !overflow) {
    // `-0` lands here as the unsigned 0, while `-0.0` becomes a double and keeps its sign.
    if (!negative || magnitude == 0) {
      out.kind = Number::Kind::Uint;
      out.u = magnitude;
      return true;
    }
    if (magnitude <= kMinMagnitude) {
      out.kind = Number::Kind::Int;
      // The magnitude 2^63 has no positive int64_t to negate, so the minimum is named outright.
      out.i = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
      return true;
    }
  }
  // A fraction, an exponent, or a whole number beyond every 64-bit integer.
  out.kind = Number::Kind::Double;
  // `start` includes the minus sign, which from_chars accepts. 1e400 is beyond a double and is
  // refused rather than read as infinity.
  auto [end, ec] = std::from_chars(start, p_, out.d);
  if (ec != std::errc() || end != p_ || !std::isfinite(out.d)) {
    return fail("number out of range");
  }
  return true;
}

// Alternates between copying a plain run in one piece and handling the byte that stopped it: the
// closing quote, an escape, a control character or the start of a non-ASCII sequence. With a null
// `out` the same checks run but nothing is stored, which is how skip_value passes over strings.
bool Reader::scan_string(std::string* out) {
  ++p_;  // opening quote
  for (;;) {
    const char* run = p_;
    p_ += plain_run(p_, end_);
    if (out != nullptr) out->append(run, p_);
    if (p_ == end_) return fail("EOF while parsing a string");
    auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      ++p_;
      if (p_ == end_) return fail("EOF while parsing a string");
      char e = *p_++;
      char simple = 0;
      switch (e) {
        case '"': simple = '"'; break;
        case '\\': simple = '\\'; break;
        case '/': simple = '/'; break;
        case 'b': simple = '\b'; break;
        case 'f': simple = '\f'; break;
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'u': break;
        default: return fail("invalid escape");
      }
      if (simple != 0) {
        if (out != nullptr) *out += simple;
        continue;
      }
      auto read_hex4 = [&](std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
          if (p_ == end_) return fail("EOF while parsing a string");
          int h = hex_value(*p_++);
          if (h < 0) return fail("invalid escape");
          v = v * 16 + static_cast<std::uint32_t>(h);
        }
        return true;
      };
      std::uint32_t cp;
      if (!read_hex4(cp)) return false;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
          return fail("lone leading surrogate in hex escape");
        }
        p_ += 2;
        std::uint32_t low;
        if (!read_hex4(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        return fail("invalid unicode code point");
      }
      if (out != nullptr) append_utf8(*out, cp);
      continue;
    }
    if (c < 0x20) {
      ++p_;
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
    // The sequence is checked and copied as a whole; a length of 0 means that the bytes are not
    // valid UTF-8.
    std::size_t len = utf8_sequence_length(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
    if (len == 0) {
      ++p_;
      return fail("invalid unicode code point");
    }
    if (out != nullptr) out->append(p_, len);
    p_ += len;
  }
}

// A key of plain bytes is handed out as a view into the input. One with an escape or a non-ASCII
// byte is decoded into key_scratch_, and that view holds until the next such key overwrites it, so
// a caller that needs it longer has to copy it.
bool Reader::scan_key(std::string_view& key) {
  // The caller stands on the first byte of the key.
  if (*p_ != '"') {
    ++p_;
    return fail("key must be a string");
  }
  const char* start = p_ + 1;
  const char* q = start + plain_run(start, end_);
  if (q != end_ && *q == '"') {
    key = std::string_view(start, static_cast<std::size_t>(q - start));
    p_ = q + 1;
  } else {
    key_scratch_.clear();
    if (!scan_string(&key_scratch_)) return false;
    key = key_scratch_;
  }
  // Taken before the colon is looked for, so fail_at_key points just behind the key's closing
  // quote.
  key_end_ = p_;
  skip_space();
  if (p_ == end_) return fail("EOF while parsing an object");
  if (*p_ != ':') return fail_at_next("expected `:`");
  ++p_;
  return true;
}

bool Reader::enter() {
  if (++depth_ > kMaxDepth) return fail("recursion limit exceeded");
  return true;
}

// Called before each element, with `first` set right after the opening bracket, where no comma is
// expected. The closing bracket is consumed here; otherwise p_ ends on the first byte of the next
// element. `[1,]` fails, since after a comma the list must go on.
bool Reader::array_continues(bool first, bool& more) {
  skip_space();
  if (p_ == end_) return fail("EOF while parsing a list");
  if (*p_ == ']') {
    ++p_;
    more = false;
    return true;
  }
  if (!first) {
    if (*p_ != ',') return fail_at_next("expected `,` or `]`");
    ++p_;
    skip_space();
    if (p_ == end_) return fail("EOF while parsing a value");
    if (*p_ == ']') return fail_at_next("trailing comma");
  }
  more = true;
  return true;
}

// When `more` is true, p_ stands on a byte of the input; scan_key relies on this when it reads *p_
// without an end check.
bool Reader::object_continues(bool first, bool& more) {
  skip_space();
  if (p_ == end_) return fail("EOF while parsing an object");
  if (*p_ == '}') {
    ++p_;
    more = false;
    return true;
  }
  if (!first) {
    if (*p_ != ',') return fail_at_next("expected `,` or `}`");
    ++p_;
    skip_space();
    if (p_ == end_) return fail("EOF while parsing a value");
    if (*p_ == '}') return fail_at_next("trailing comma");
  }
  more = true;
  return true;
}

bool Reader::skip_value(std::string_view& text) {
  skip_space();
  const char* start = p_;
  if (!skip_value()) return false;
  text = std::string_view(start, static_cast<std::size_t>(p_ - start));
  return true;
}

bool Reader::skip_value() {
  // Open containers as a stack of their closing brackets, so that nesting
  // costs memory instead of recursion.
  std::string open;
  // For `{"a":[1]}` the stack grows to `}]`. After the 1 the inner loop meets `]` and pops, meets
  // `}` and pops, and returns with the stack empty.
  for (;;) {
    // A value is expected here.
    switch (peek()) {
      case Next::End: return fail("EOF while parsing a value");
      case Next::Null:
      case Next::Bool: {
        char c = *p_++;
        if (!expect_literal(c == 'n' ? "ull" : c == 't' ? "rue" : "alse")) return false;
        break;
      }
      case Next::Number: {
        Number n;
        if (!scan_number(n)) return false;
        break;
      }
      case Next::String:
        if (!scan_string(nullptr)) return false;
        break;
      case Next::Array:
      case Next::Object: {
        bool is_object = *p_ == '{';
        ++p_;
        open += is_object ? '}' : ']';
        bool more = false;
        if (!(is_object ? object_continues(true, more) : array_continues(true, more))) {
          return false;
        }
        if (more) {
          if (is_object) {
            std::string_view key;
            if (!scan_key(key)) return false;
          }
          continue;
        }
        open.pop_back();
        break;
      }
      case Next::Other: ++p_; return fail("expected value");
    }
    // A value has ended: close the containers it completes.
    for (;;) {
      if (open.empty()) return true;
      bool is_object = open.back() == '}';
      bool more = false;
      if (!(is_object ? object_continues(false, more) : array_continues(false, more))) {
        return false;
      }
      if (more) {
        if (is_object) {
          std::string_view key;
          if (!scan_key(key)) return false;
        }
        break;
      }
      open.pop_back();
    }
  }
}

// Reads the unexpected value in order to name it, as in "invalid type: integer `5`, expected a
// string". If the value is itself malformed, that error is recorded instead. Of an array or object
// just the opening bracket is read, so the column points right behind it.
bool Reader::fail_type(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case Next::End: return fail("EOF while parsing a value");
    case Next::Other: ++p_; return fail("expected value");
    case Next::Null:
      ++p_;
      if (!expect_literal("ull")) return false;
      found = "null";
      break;
    case Next::Bool: {
      bool b = *p_ == 't';
      ++p_;
      if (!expect_literal(b ? "rue" : "alse")) return false;
      found = b ? "boolean `true`" : "boolean `false`";
      break;
    }
    case Next::Number: {
      Number n;
      if (!scan_number(n)) return false;
      found = describe_number(n);
      break;
    }
    case Next::String: {
      std::string s;
      if (!scan_string(&s)) return false;
      // Only its start: the string may be a whole page long.
      found = "string \"" + text_prefix(s, kDescribedStringBytes) + "\"";
      break;
    }
    case Next::Array:
      ++p_;
      found = "sequence";
      break;
    case Next::Object:
      ++p_;
      found = "map";
      break;
  }
  return fail("invalid type: " + found + ", expected " + std::string(expected));
}

std::string Reader::describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Uint: return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::Int: return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::Double: break;
  }
  return "floating point `" + double_text(n.d) + "`";
}

// The flag chooses the wording and nothing else. The position is p_, which after scan_number is
// just past the number.
bool Reader::fail_number(const Number& n, std::string_view expected, bool in_range_as_value) {
  return fail((in_range_as_value ? "invalid value: " : "invalid type: ") + describe_number(n) +
              ", expected " + std::string(expected));
}

bool Reader::finish() {
  if (failed_) return false;
  skip_space();
  if (p_ != end_) return fail_at_next("trailing characters");
  return true;
}

// The first error wins, as later ones may be mere consequences of it. The result is false either
// way, so that callers can write `return fail(...)`.
bool Reader::record(std::string text, std::size_t consumed) {
  if (!failed_) {
    failed_ = true;
    error_text_ = std::move(text);
    error_offset_ = consumed;
  }
  return false;
}

// The position covers what has been consumed, so callers step over the offending byte first.
bool Reader::fail(std::string text) {
  return record(std::move(text), static_cast<std::size_t>(p_ - begin_));
}

// Counts the next non-blank byte as read without moving past it: for `[1 2]` the error lands on
// the 2, at column 4.
bool Reader::fail_at_next(std::string text) {
  skip_space();
  const char* at = p_ == end_ ? p_ : p_ + 1;
  return record(std::move(text), static_cast<std::size_t>(at - begin_));
}

bool Reader::fail_at_key(std::string text) {
  return record(std::move(text), static_cast<std::size_t>(key_end_ - begin_));
}

Error Reader::error() const {
  // Lines count from 1; the column is the number of bytes read on the line.
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < error_offset_; ++i) {
    if (begin_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error(error_text_ + " at line " + std::to_string(line) + " column " +
               std::to_string(error_offset_ - line_start));
}

}  // namespace tavio::json
