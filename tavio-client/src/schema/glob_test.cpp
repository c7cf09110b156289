/*
 * Pins down the pattern language through tables of patterns and paths. One table runs compiled
 * patterns against paths and compares the answer, a second lists patterns that must not compile,
 * and a last test covers sets of patterns. A compile result is asserted before it is used, since a
 * failed one holds an error in place of a matcher. A new syntax rule belongs in the first table, a
 * new syntax error in the second.
 */
#include "schema/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace tavio {
namespace {

struct GlobCase {
  const char* pattern;
  // A std::string, unlike the pattern, so that a row can build its path at run time, such as 5000
  // letters 'a'.
  std::string path;
  bool matches;
};

TEST(Glob, TruthTable) {
  const GlobCase cases[] = {
      // Literals match one whole path, letter case counts.
      {"_page.txt", "_page.txt", true},
      {"_page.txt", "docs/_page.txt", false},
      {"Readme.md", "readme.md", false},
      {"a.md", "a.mdx", false},
      {"a.md", "xa.md", false},
      {"", "", true},
      {"", "a", false},
      // `*` and `?` cross "/".
      {"*.draft.md", "post.draft.md", true},
      {"*.draft.md", "blog/2024/post.draft.md", true},
      {"*.draft.md", "post.draft.mdx", false},
      {"notes/*", "notes/a.md", true},
      {"notes/*", "notes/deep/er/b.md", true},
      {"notes/*", "notes", false},
      {"notes/*", "other/notes/a.md", false},
      {"a?c", "abc", true},
      {"a?c", "a/c", true},
      {"a?c", "ac", false},
      {"a?c", "a\u00e9c", true},  // one character, two bytes
      {"*", "", true},
      {"*", "any/thing", true},
      // A leading "/" never matches a relative path.
      {"/docs/*", "docs/a.md", false},
      // `**` next to separators spans whole folders.
      {"**", "a/b/c", true},
      {"**/a.md", "a.md", true},
      {"**/a.md", "x/y/a.md", true},
      {"**/a.md", "xa.md", false},
      {"docs/**", "docs/a/b.md", true},
      {"docs/**", "docs", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/xb", false},
      {"a**b", "a/x/b", true},
      // A backslash is the separator, not an escape.
      {"docs\\*.md", "docs/a.md", true},
      {"docs\\*.md", "docs\\a.md", false},
      {"[\\]", "/", true},
      // Classes.
      {"[abc].md", "b.md", true},
      {"[abc].md", "d.md", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "Bx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},
      {"[^a]", "b", true},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "x", true},
      {"[a-]", "-", true},
      {"[?*]", "*", true},
      {"[?*]", "x", false},
      {"[/]", "/", true},
      // Alternatives.
      {"*.{md,txt}", "a/b.txt", true},
      {"*.{md,txt}", "b.md", true},
      {"*.{md,txt}", "b.html", false},
      {"{a,}b", "b", true},
      {"{a,}b", "ab", true},
      {"{}x", "x", true},
      {"{**/,}a", "x/y/a", true},
      {"x,y}", "x,y}", true},
      // Many stars over a long path that almost matches.
      {"*a*a*a*a*a*a*b", std::string(5000, 'a'), false},
      {"*a*a*a*a*a*a*b", std::string(5000, 'a') + "b", true},
      // Invalid UTF-8 in a path only matches a wildcard.
      {"?", "\xFF", true},
      {"\xC3\xA9", "\xC3", false},
  };
  for (const auto& c : cases) {
    auto glob = Glob::compile(c.pattern);
    // ASSERT ends the test at the first pattern that fails to compile, so the rows after it go
    // unchecked in that run.
    ASSERT_TRUE(glob) << c.pattern << ": " << glob.error().chain();
    // The path is cut to 40 bytes for the message only, which keeps the 5000-letter rows readable
    // when they fail.
    EXPECT_EQ(glob->matches(c.path), c.matches) << c.pattern << " vs " << c.path.substr(0, 40);
  }
}

TEST(Glob, InvalidPatternsFailNamingThePattern) {
  // "[]" and "[!]" count as unclosed, because a "]" right after the opening is a member of the
  // class, as "[]]" matching "]" shows above. Braces inside braces and a range running backwards,
  // "[z-a]", are errors too.
  const char* invalid[] = {"docs/[abc", "[", "[!]", "[]", "*.{md,txt", "{a,{b,c}}", "[z-a]"};
  for (const char* pattern : invalid) {
    auto glob = Glob::compile(pattern);
    ASSERT_FALSE(glob) << pattern;
    EXPECT_NE(glob.error().message().find(std::string("\"") + pattern + "\""), std::string::npos)
        << glob.error().message();
  }
}

TEST(GlobSet, AnyPatternMatchesAndFirstBadPatternFails) {
  auto set = GlobSet::compile({"*.tmp", "drafts/*"});
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->matches("x/y.tmp"));
  EXPECT_TRUE(set->matches("drafts/a.md"));
  EXPECT_FALSE(set->matches("docs/a.md"));

  auto empty = GlobSet::compile({});
  ASSERT_TRUE(empty);
  // A set without patterns matches nothing, not even the empty path, while the single pattern ""
  // does match it.
  EXPECT_FALSE(empty->matches(""));

  // Two of the three patterns are broken; the error has to name "bad[", the earlier one.
  auto bad = GlobSet::compile({"ok/*", "bad[", "worse{"});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("\"bad[\""), std::string::npos) << bad.error().message();
}

}  // namespace
}  // namespace tavio
