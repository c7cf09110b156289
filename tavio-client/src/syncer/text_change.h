#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How one edit of a source moves the byte ranges that pages were built from.
// Offsets count bytes of the UTF-8 text and may fall inside a character.
namespace tavio {

// old = prefix + [start, start+old_len) + suffix; new = prefix + [start, start+new_len) + suffix.
struct TextChange {
  uint64_t start = 0;
  uint64_t old_len = 0;
  uint64_t new_len = 0;
  friend bool operator==(const TextChange&, const TextChange&) = default;
};

// A half-open byte range [start, end) of a source.
struct ByteRange {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The single range in which the texts differ: longest common prefix, then
// the longest common suffix that does not overlap it.
TextChange text_change_range(std::string_view old_text, std::string_view new_text);

// The range that describes the same part of the new text. Not clamped to the
// new text's length; callers do that.
ByteRange merge_change_range(ByteRange chunk, const TextChange& change);

// Bytes [start, min(end, size)) as valid UTF-8 (cut sequences become U+FFFD);
// empty when the range is empty or starts past the end.
std::string byte_range_text(std::string_view text, uint64_t start, uint64_t end);

}  // namespace tavio
