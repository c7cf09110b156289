/*
 * Checks the edit arithmetic with tables of inputs and exact results: finding the changed span,
 * moving a chunk's range through it, and cutting text out of a range. The cases centre on
 * boundaries, such as empty texts, edits that touch a chunk's edge, cut UTF-8 characters and
 * offsets near the largest uint64_t.
 */
#include "syncer/text_change.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavio {
namespace {

TEST(TextChangeRange, Table) {
  struct Case {
    std::string old_text, new_text;
    TextChange expected;
  };
  // For "abcabc" to "abc" the prefix takes the whole shorter text, so the removal is placed at the
  // end, {3, 3, 0}. The two accented letters share their first byte, so that change starts inside
  // a character, at 4.
  const Case cases[] = {
      {"hello world", "hello brave world", {6, 0, 6}},
      {"abcdef", "abXYef", {2, 2, 2}},
      {"aXa", "aa", {1, 1, 0}},
      {"aaa", "aaaa", {3, 0, 1}},
      {"abcabc", "abc", {3, 3, 0}},
      {"caf\xC3\xA9", "caf\xC3\xA8", {4, 1, 1}},
      {"abc", "abc", {3, 0, 0}},
      {"", "abc", {0, 0, 3}},
      {"abc", "", {0, 3, 0}},
      {"", "", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_change_range(c.old_text, c.new_text), c.expected) << c.old_text << " -> " << c.new_text;
  }
}

TEST(MergeChangeRange, ChunkTenToTwenty) {
  struct Case {
    TextChange change;
    ByteRange expected;
  };
  // An insertion at 20, the chunk's end, stays outside it, while one at 10 extends it. {5, 20, 4}
  // covers the whole chunk and leaves an empty range at 5 + 4 = 9.
  const Case cases[] = {
      {{25, 2, 1}, {10, 20}}, {{12, 3, 5}, {10, 22}}, {{2, 3, 5}, {12, 22}}, {{5, 10, 3}, {8, 13}},
      {{15, 10, 2}, {10, 17}}, {{5, 20, 4}, {9, 9}}, {{20, 0, 4}, {10, 20}}, {{10, 0, 4}, {10, 24}},
      {{5, 20, 0}, {5, 5}},      // deletion of 5..25 empties the chunk
      {{25, 1000, 0}, {10, 20}},  // a large deletion after the chunk leaves it alone
  };
  for (const auto& c : cases) {
    EXPECT_EQ(merge_change_range({10, 20}, c.change), c.expected)
        << c.change.start << "," << c.change.old_len << "," << c.change.new_len;
  }
}

TEST(MergeChangeRange, SaturatesInsteadOfWrapping) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(merge_change_range({kMax - 2, kMax}, {0, 0, 10}), (ByteRange{kMax, kMax}));
  EXPECT_EQ(merge_change_range({3, 5}, {0, 2, 0}), (ByteRange{1, 3}));
  // The end of the replaced span, kMax - 1 + 5, would wrap to a small number; the chunk lies
  // before the edit and must come back unchanged.
  EXPECT_EQ(merge_change_range({10, 20}, {kMax - 1, 5, 5}), (ByteRange{10, 20}));
  EXPECT_EQ(merge_change_range({kMax - 1, kMax}, {0, kMax, 0}), (ByteRange{0, 0}));
}

TEST(ByteRangeText, Table) {
  struct Case {
    std::string text;
    uint64_t start, end;
    std::string expected;
  };
  // Ending at 4 keeps only the first byte of the accented letter and starting at 4 only its
  // second; either fragment turns into one U+FFFD.
  const Case cases[] = {
      {"hello world", 6, 11, "world"},
      {"hello world", 6, 100, "world"},
      {"hello world", 11, 12, ""},
      {"hello world", 5, 5, ""},
      {"hello world", 8, 2, ""},
      {"caf\xC3\xA9", 0, 4, "caf\xEF\xBF\xBD"},
      {"caf\xC3\xA9", 4, 5, "\xEF\xBF\xBD"},
      {"abc", std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(byte_range_text(c.text, c.start, c.end), c.expected);
}

}  // namespace
}  // namespace tavio
