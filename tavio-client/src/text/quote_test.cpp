#include "text/quote.h"

#include <gtest/gtest.h>

namespace tavio {
namespace {

TEST(ToValidUtf8, OneReplacementPerCutOrInvalidSequence) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      // A sequence cut short at the end of the text, or before another byte.
      {"caf\xC3", "caf" + kReplacement},
      {"a\xE2\x82", "a" + kReplacement},
      {"\xF0\x9F\x98", kReplacement},
      {"\xE2\x82z", kReplacement + "z"},
      // Continuation bytes without their lead, and bytes that never start one.
      {"\x82\xAC", kReplacement + kReplacement},
      {"\xC0\x80", kReplacement + kReplacement},
      {"\xFF", kReplacement},
      // An encoded surrogate is no sequence: each of its bytes is replaced.
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
      // Past a run of ASCII long enough to be looked at in whole words.
      {"0123456789abcdef\xFF", "0123456789abcdef" + kReplacement},
      {"01234567\xC3\xA9" "89abcdef\xC3", "01234567\xC3\xA9" "89abcdef" + kReplacement},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(to_valid_utf8(bytes), expected) << testing::PrintToString(bytes);
  }
}

TEST(TextPrefix, CutsBetweenCharactersAndMarksTheCut) {
  const std::string kEllipsis = "\u2026";
  struct Case {
    std::string text;
    std::size_t max_bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"short", 5, "short"},
      {"longer", 5, "longe" + kEllipsis},
      // Never half a character: the two bytes of é go together or not at all.
      {"abcd\xC3\xA9", 5, "abcd" + kEllipsis},
      {"abc\xC3\xA9z", 5, "abc\xC3\xA9" + kEllipsis},
      // Bytes that are not UTF-8 come out replaced, also when cut.
      {"ab\xFF\xFF\xFF", 4, "ab\xEF\xBF\xBD\xEF\xBF\xBD" + kEllipsis},
      {"\xFF", 1, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_prefix(c.text, c.max_bytes), c.expected) << testing::PrintToString(c.text);
  }
}

TEST(QuoteText, ControlCharactersOfBothRangesAreEscaped) {
  EXPECT_EQ(quote_text("a\x01\x7F"), "\"a\\u{1}\\u{7f}\"");
  // U+0085 and U+009F are control characters too; U+00A0 and U+00E9 are not.
  EXPECT_EQ(quote_text("\xC2\x85\xC2\x9F\xC2\xA0\xC3\xA9"), "\"\\u{85}\\u{9f}\xC2\xA0\xC3\xA9\"");
}

TEST(QuoteText, EscapesQuotesAndControls) {
  EXPECT_EQ(quote_text("a\"b\tc\x01"), "\"a\\\"b\\tc\\u{1}\"");
}

TEST(QuoteName, ShowsBytesThatAreNotUtf8) {
  EXPECT_EQ(quote_name("a\xFF\xFE.md"), "\"a\\x{ff}\\x{fe}.md\"");
  EXPECT_EQ(quote_name("back\\\xC3\xA9\t\xC3"), "\"back\\\\\xC3\xA9\\t\\x{c3}\"");
  EXPECT_NE(quote_name("x\xFF"), quote_name("x\xFE"));
}

}  // namespace
}  // namespace tavio
