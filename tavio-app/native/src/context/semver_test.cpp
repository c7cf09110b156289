/*
 * Checks the parser against accepted and refused texts, then the ordering against a rising list,
 * and last that the build counts for equality but not for precedence. The parse cases run through
 * one parameterized test, where the expected value doubles as the verdict.
 */
#include "context/semver.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavio::app {
namespace {

// nullopt in `parsed` means that the text must be refused.
struct VersionCase {
  const char* text;
  std::optional<SemVer> parsed;
};

class SemVerParse : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SemVerParse, ReadsStrictVersions) {
  auto parsed = parse_semver(GetParam().text);
  if (GetParam().parsed) {
    ASSERT_TRUE(parsed) << GetParam().text;
    // This equality covers the build too, so a build lost in parsing would show here although the
    // ordering ignores it.
    EXPECT_EQ(*parsed, *GetParam().parsed);
  } else {
    EXPECT_FALSE(parsed) << GetParam().text;
  }
}

// 18446744073709551615 is the largest 64-bit number and is read; one more is refused. "1.2.3-01"
// fails on its leading zero, while "1.0.0+build.05" passes because a build may keep one.
INSTANTIATE_TEST_SUITE_P(
    Versions, SemVerParse,
    ::testing::Values(VersionCase{"0.1.7", SemVer{0, 1, 7, "", ""}}, VersionCase{"10.20.30", SemVer{10, 20, 30, "", ""}},
                      VersionCase{"1.0.0-rc.1+build.5", SemVer{1, 0, 0, "rc.1", "build.5"}},
                      VersionCase{"1.0.0+build.05", SemVer{1, 0, 0, "", "build.05"}},
                      VersionCase{"18446744073709551615.0.0", SemVer{18446744073709551615u, 0, 0, "", ""}},
                      VersionCase{"0.1", std::nullopt}, VersionCase{"01.1.7", std::nullopt},
                      VersionCase{"1.02.3", std::nullopt}, VersionCase{"0.1.7.0", std::nullopt},
                      VersionCase{"v0.1.7", std::nullopt}, VersionCase{"0.1.7-", std::nullopt},
                      VersionCase{"1.2.3-01", std::nullopt}, VersionCase{"1.2.3-a_b", std::nullopt},
                      VersionCase{"1.2.3+", std::nullopt}, VersionCase{"0.1.7+a..b", std::nullopt},
                      VersionCase{" 1.2.3", std::nullopt}, VersionCase{"1.2.3 ", std::nullopt},
                      VersionCase{"a.b.c", std::nullopt}, VersionCase{"-1.2.3", std::nullopt},
                      VersionCase{"18446744073709551616.0.0", std::nullopt}, VersionCase{"", std::nullopt}));

// Some neighbours would fail in plain text order: "beta.2" before "beta.11" and 1.9.0 before
// 1.10.0 need comparison by value.
TEST(SemVerOrder, FollowsPrecedence) {
  // Each version is lower than the next.
  const char* ascending[] = {
      "0.1.6",        "0.1.7-alpha",   "0.1.7-alpha.1", "0.1.7-alpha.beta", "0.1.7-beta",
      "0.1.7-beta.2", "0.1.7-beta.11", "0.1.7-rc.1",    "0.1.7",            "0.1.10",
      "0.2.0",        "1.0.0",         "1.9.0",         "1.10.0",           "18446744073709551615.0.0",
  };
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = parse_semver(ascending[i]);
    auto higher = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
    // Swapping the operands tests the other side of the branch for a missing pre-release.
    EXPECT_GT(*higher, *lower) << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(SemVerOrder, LeavesTheBuildOut) {
  auto built = parse_semver("1.2.3+build.5");
  auto plain = parse_semver("1.2.3");
  ASSERT_TRUE(built && plain);
  // EXPECT_EQ would use ==, which compares the build, so the ordering is asked directly.
  EXPECT_TRUE(std::is_eq(*built <=> *plain));
  EXPECT_NE(*built, *plain);
  auto candidate = parse_semver("1.2.3-rc.1+x");
  ASSERT_TRUE(candidate);
  EXPECT_TRUE(std::is_eq(*candidate <=> *parse_semver("1.2.3-rc.1")));
}

}  // namespace
}  // namespace tavio::app
