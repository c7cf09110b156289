/*
 * Carries byte ranges of a source across one edit. text_change_range reduces two texts to a single
 * replaced span, merge_change_range moves a chunk's range by that span, and byte_range_text cuts
 * the text of a range out. Offsets stop at 0 and at the largest uint64_t and do not wrap.
 */
#include "syncer/text_change.h"

#include <algorithm>
#include <limits>

#include "text/quote.h"

namespace tavio {
namespace {

// Works on the difference of add and subtract, so value + add cannot overflow on the way: 20 with
// add 5 and subtract 3 gives 22.
uint64_t add_signed_saturating(uint64_t value, uint64_t add, uint64_t subtract) {
  if (add >= subtract) {
    uint64_t delta = add - subtract;
    return value > std::numeric_limits<uint64_t>::max() - delta ? std::numeric_limits<uint64_t>::max()
                                                                 : value + delta;
  }
  uint64_t delta = subtract - add;
  return value < delta ? 0 : value - delta;
}

uint64_t add_saturating(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

TextChange text_change_range(std::string_view old_text, std::string_view new_text) {
  const size_t shorter = std::min(old_text.size(), new_text.size());
  size_t prefix = 0;
  while (prefix < shorter && old_text[prefix] == new_text[prefix]) ++prefix;

  size_t suffix = 0;
  // The limit keeps the suffix off the prefix, or the lengths below would wrap. For "aXa" to "aa"
  // the prefix is 1 and the limit 1, giving {1, 1, 0}.
  if (prefix < shorter) {
    const size_t limit = shorter - prefix;
    while (suffix < limit && old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix]) {
      ++suffix;
    }
  }
  return TextChange{prefix, old_text.size() - prefix - suffix, new_text.size() - prefix - suffix};
}

ByteRange merge_change_range(ByteRange chunk, const TextChange& change) {
  const uint64_t s = chunk.start;
  const uint64_t e = chunk.end;
  const uint64_t p = change.start;
  const uint64_t replaced_end = add_saturating(p, change.old_len);
  auto shift = [&](uint64_t v) { return add_signed_saturating(v, change.new_len, change.old_len); };
  const uint64_t new_end = add_saturating(p, change.new_len);

  if (e <= p) return chunk;
  // Strictly greater, so text inserted exactly at the chunk's start joins it: [10, 20) with {10,
  // 0, 4} becomes [10, 24).
  if (s > replaced_end) return {shift(s), shift(e)};
  if (s <= p && replaced_end <= e) return {s, shift(e)};
  // The edit covers the chunk's front, so the chunk starts after the new text: [10, 20) with {5,
  // 10, 3} becomes [8, 13).
  if (p < s && replaced_end <= e) return {new_end, shift(e)};
  if (s <= p && replaced_end > e) return {s, new_end};
  return {new_end, new_end};  // the change covers the whole chunk
}

std::string byte_range_text(std::string_view text, uint64_t start, uint64_t end) {
  // Returning here also keeps substr from throwing on a start past the end.
  if (start >= text.size() || start >= end) return {};
  const uint64_t stop = std::min<uint64_t>(end, text.size());
  return to_valid_utf8(text.substr(start, stop - start));
}

}  // namespace tavio
