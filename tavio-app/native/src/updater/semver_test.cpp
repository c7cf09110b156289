/*
 * Checks SemVer's ordering, the parts it ignores and the texts it refuses.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

namespace tavio::app::updater {
namespace {

// Neighbours differ in one rule at a time where it matters: beta.2 before beta.11 needs comparison
// by value, alpha.1 before alpha.beta puts numbers below text, and the last entry is the largest
// 64-bit major number.
TEST(SemVerTest, OrdersByPrecedence) {
  // Each version is lower than the next.
  const char* ascending[] = {
      "0.1.6",       "0.1.7-alpha",      "0.1.7-alpha.1", "0.1.7-alpha.beta", "0.1.7-beta",
      "0.1.7-beta.2", "0.1.7-beta.11",   "0.1.7-rc.1",    "0.1.7",            "0.1.10",
      "0.2.0",       "1.0.0",            "1.9.0",         "1.10.0",           "18446744073709551615.0.0",
  };
  // Compares neighbours only, in both directions.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = SemVer::parse(ascending[i]);
    auto higher = SemVer::parse(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(*higher, *lower) << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(SemVerTest, BuildMetadataAndALeadingVAreIgnored) {
  EXPECT_EQ(SemVer::parse("v1.2.3+build.5"), SemVer::parse("1.2.3"));
  EXPECT_EQ(SemVer::parse("1.2.3-rc.1+x"), SemVer::parse("1.2.3-rc.1"));
}

// Covers missing and surplus numbers, leading zeros, empty identifiers, stray blanks and a major
// number one above the 64-bit limit.
TEST(SemVerTest, RefusesWhatIsNoVersion) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
                           "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "a.b.c", "-1.2.3", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(SemVer::parse(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace tavio::app::updater
