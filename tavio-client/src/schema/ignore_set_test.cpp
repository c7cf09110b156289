/*
 * Checks the ignore decision end to end, from patterns and per-file entries through the built set
 * to the answer for one path. The tables mix both sources, so a row passes only if slashes are
 * handled as each source needs.
 */
#include "schema/ignore_set.h"

#include <gtest/gtest.h>

namespace tavio {
namespace {

TEST(IsIgnored, PatternsAndFileFlags) {
  const std::vector<std::string> patterns = {"notes/*", "*.draft.md", "_page.txt", "/abs/*"};
  // The entries hold the flag as true, false and absent; only true may ignore a file.
  const std::unordered_map<std::string, FileConfig> files = {
      {"/docs/a.md", FileConfig{std::nullopt, true}},
      {"/docs/b.md", FileConfig{std::nullopt, false}},
      {"/docs/c.md", FileConfig{"notes", std::nullopt}},
      {"loose.md", FileConfig{std::nullopt, true}},  // a key from elsewhere without "/"
  };
  auto set = build_ignore_set(patterns, files);
  ASSERT_TRUE(set) << set.error().chain();

  const std::pair<const char*, bool> cases[] = {
      {"/docs/a.md", true},
      {"docs/a.md", true},
      {"/docs/A.md", false},
      {"/docs/b.md", false},
      {"/docs/c.md", false},
      {"/loose.md", true},
      {"/notes", false},
      {"/notes/x.md", true},
      {"/notes/deep/y.md", true},
      {"/other/notes/x.md", false},
      {"/blog/2024/post.draft.md", true},
      {"/_page.txt", true},
      {"/docs/_page.txt", false},
      {"//_page.txt", true},  // every leading "/" goes before matching
      {"/abs/x", false},      // a pattern with a leading "/" never matches
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(is_ignored(*set, path), expected) << path;
}

TEST(BuildIgnoreSet, FirstInvalidPatternFails) {
  // "x{" is broken as well, but the error has to name the earlier pattern.
  auto set = build_ignore_set({"*.md", "docs/[ab", "x{"}, {});
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().message().find("\"docs/[ab\""), std::string::npos) << set.error().message();
}

}  // namespace
}  // namespace tavio
