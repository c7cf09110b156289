#include "text/keys.h"

#include <gtest/gtest.h>

namespace tavio {
namespace {

struct KeyCase {
  std::string input;
  std::string expected;
};

TEST(NormalizePathKey, Table) {
  const KeyCase cases[] = {
      {"Docs\\Guide.MD", "docs/guide.md"},
      {"/Blog/Post.md", "blog/post.md"},
      {"\\\\server\\share\\A.txt", "server/share/a.txt"},
      {"//a//B/", "a//b/"},
      {"", ""},
      {"///", ""},
      {"\\/\\Mixed\\Lead.md", "mixed/lead.md"},
      // ASCII capitals and a backslash before other text.
      {"Ab\\C\u00C4.md", "ab/c\u00E4.md"},
      {"\u00C4\u00D6\u00DC.md", "\u00E4\u00F6\u00FC.md"},
      // Greek capitals with the sigma last: final small sigma.
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
      // The full stop is case-ignorable and "m" is cased: not final.
      {"\u039F\u0394\u039F\u03A3.md", "\u03BF\u03B4\u03BF\u03C3.md"},
      // Dotted capital I lower-cases to i plus combining dot above.
      {"\u0130.md", "i\u0307.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_path_key(c.input), c.expected) << c.input;
}

TEST(RemotePath, Table) {
  EXPECT_EQ(remote_path(""), "/");
  for (const char* input : {"/Docs/A.md", "docs/a.md", "Docs\\A.md"}) EXPECT_EQ(remote_path(input), "/docs/a.md");
}

TEST(PathKey, RelativePathAndInvalidBytes) {
  EXPECT_EQ(path_key("Sub/File.TXT"), "sub/file.txt");
  EXPECT_EQ(path_key("A\xFF.md"), "a\xEF\xBF\xBD.md");
}

TEST(IsTextSource, Table) {
  for (const char* yes : {"notes.md", "Notes.MD", "a.Txt", "x.mD", "archive.tar.md", "dir/sub/n.md"})
    EXPECT_TRUE(is_text_source(yes)) << yes;
  for (const char* no : {"page.markdown", "notes.md.bak", "README", "name.", ".md", ".txt", "..", "dir.md/"})
    EXPECT_FALSE(is_text_source(no)) << no;
}

}  // namespace
}  // namespace tavio
