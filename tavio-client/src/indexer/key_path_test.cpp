#include "indexer/key_path.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "folder_reads.h"
#include "temp_dir.h"
#include "unreadable_folder.h"

namespace tavio {
namespace {

using testing::TempDir;

struct ResolveCase {
  std::vector<std::string> files;  // relative paths to create
  std::string key;
  std::optional<std::string> expected;  // relative path found
};

TEST(ResolveKeyPath, FindsTheRealSpelling) {
  const ResolveCase cases[] = {
      {{"docs/readme.md"}, "docs/readme.md", "docs/readme.md"},
      {{"Docs/ReadMe.md"}, "docs/readme.md", "Docs/ReadMe.md"},
      // Names that share the key: the first, byte by byte, component by
      // component, whichever the folder lists first.
      {{"readme.md", "README.md"}, "readme.md", "README.md"},
      {{"back\\slash.md", "back/slash.md"}, "back/slash.md", "back/slash.md"},
      {{"Docs/b.md", "docs/B.md", "DOCS/x.md"}, "docs/b.md", "Docs/b.md"},
      // The exact "a" holds no "b": the walk must go on to "A".
      {{"a/other.md", "A/B/c.md"}, "a/b/c.md", "A/B/c.md"},
      {{"\xC3\x84rger/\xCE\xA3.md"}, "\xC3\xA4rger/\xCF\x83.md", "\xC3\x84rger/\xCE\xA3.md"},
      {{"Back\\Slash.md"}, "back/slash.md", "Back\\Slash.md"},
      {{"Folder/x.md"}, "folder", "Folder"},
      {{"a.md"}, "", ""},
      // A key drops the backslashes its path begins with, and only those.
      {{"\\lead.md"}, "lead.md", "\\lead.md"},
      {{"\\/inside.md"}, "inside.md", "\\/inside.md"},
      {{"\\\\/inside.md"}, "inside.md", "\\\\/inside.md"},
      {{"\\\\/inside.md", "inside.md"}, "inside.md", "\\\\/inside.md"},
      {{"\\/\\Docs/page.md"}, "docs/page.md", "\\/\\Docs/page.md"},
      {{"sub/\\x.md"}, "sub/x.md", std::nullopt},
      {{"sub/\\/x.md"}, "sub/x.md", std::nullopt},
      {{"Docs/ReadMe.md"}, "docs/missing.md", std::nullopt},
      {{"Docs/ReadMe.md"}, "docs/readme.md/deeper", std::nullopt},
      {{"docs/readme.md"}, "docs/readme.md/deeper", std::nullopt},
  };
  for (auto lookup : {KeyResolver::Lookup::ExactFirst, KeyResolver::Lookup::Listing}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.key);
      TempDir root;
      for (const auto& file : c.files) root.write(file, "x");
      KeyResolver resolver(root.path(), lookup);
      auto there = resolver.exists(c.key);
      ASSERT_TRUE(there) << there.error().chain();
      EXPECT_EQ(*there, c.expected.has_value());
      auto found = resolver.resolve(c.key);  // what the first lookup found
      ASSERT_TRUE(found) << found.error().chain();
      if (c.expected) {
        ASSERT_TRUE(*found);
        EXPECT_EQ(**found, c.expected->empty() ? root.path() : root.path() / *c.expected);
      } else {
        EXPECT_EQ(*found, std::nullopt);
      }
    }
  }
}

// However many of a folder's keys a pass asks for, in whichever order and
// either way, the folder is read once and each answer is the one a resolver
// of its own would give.
TEST(ResolveKeyPath, APassReadsEachFolderOnce) {
  TempDir root;
  std::vector<std::string> keys;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "post-" + std::to_string(i) + ".md";
    root.write((i % 3 == 0 ? "Posts/" + name : "Posts/" + name.substr(0, 4) + "X" + name.substr(4)), "x");
    keys.push_back(i % 3 == 0 ? "posts/" + name : "posts/" + name.substr(0, 4) + "x" + name.substr(4));
  }
  root.write("Posts/Twin.md", "x");
  root.write("Posts/twin.md", "x");
  keys.insert(keys.end(), {"posts/twin.md", "posts/missing.md", "posts"});
  for (auto lookup : {KeyResolver::Lookup::ExactFirst, KeyResolver::Lookup::Listing}) {
    std::vector<std::optional<std::filesystem::path>> alone;
    for (const std::string& key : keys) alone.push_back(KeyResolver(root.path(), lookup).resolve(key).value());
    testing::FolderReads reads(root / "Posts");
    KeyResolver pass(root.path(), lookup);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE(keys[i]);
      auto there = pass.exists(keys[i]);
      auto found = pass.resolve(keys[i]);
      ASSERT_TRUE(there && found);
      EXPECT_EQ(*found, alone[i]);
      EXPECT_EQ(*there, found->has_value());
    }
    EXPECT_EQ(alone[keys.size() - 3], root / "Posts/Twin.md");
    EXPECT_EQ(reads.take(), 1);
  }
}

// A pass that only asks whether keys exist reads a folder of many names
// once too, and answers as a resolver of its own would: an exact name, one
// that differs in case, a broken link, a folder on the way, a missing name.
TEST(ResolveKeyPath, APassAskingOnlyWhetherKeysExistReadsTheFolderOnce) {
  TempDir root;
  std::vector<std::string> keys;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "post-" + std::to_string(i) + ".md";
    root.write("posts/" + name, "x");
    keys.push_back("posts/" + name);
  }
  root.write("posts/Upper.md", "x");
  root.write("posts/sub/page.md", "x");
  std::filesystem::create_symlink(root / "nowhere", root / "posts/broken.md");
  std::filesystem::create_symlink(root / "posts/post-0.md", root / "posts/link.md");
  keys.insert(keys.end(), {"posts/upper.md", "posts/broken.md", "posts/link.md", "posts/sub/page.md",
                           "posts/sub", "posts/missing.md", "posts/post-0.md/deeper"});
  std::vector<bool> alone;
  for (const std::string& key : keys) alone.push_back(KeyResolver(root.path()).exists(key).value());
  testing::FolderReads reads(root / "posts");
  KeyResolver pass(root.path());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    auto there = pass.exists(keys[i]);
    ASSERT_TRUE(there) << there.error().chain();
    EXPECT_EQ(*there, alone[i]);
  }
  EXPECT_EQ(std::count(alone.begin(), alone.end(), false), 3);  // the broken link, the missing name, below a file
  EXPECT_EQ(reads.take(), 1);
}

// Links are followed: a broken one names nothing, one to a folder is a
// folder on the way.
TEST(ResolveKeyPath, LinksAreFollowed) {
  for (auto lookup : {KeyResolver::Lookup::ExactFirst, KeyResolver::Lookup::Listing}) {
    TempDir root;
    root.write("Real/page.md", "x");
    std::filesystem::create_symlink(root / "nowhere", root / "Link.md");
    std::filesystem::create_directory_symlink(root / "Real", root / "Alias");
    KeyResolver resolver(root.path(), lookup);
    EXPECT_EQ(resolver.resolve("link.md").value(), std::nullopt);
    EXPECT_EQ(resolver.resolve("alias/page.md").value(), root / "Alias/page.md");
  }
}

// A link whose name adds nothing to the key is not walked through: it
// could lead back to where it is without end.
TEST(ResolveKeyPath, ALinkNamedOnlyWithBackslashesIsNotWalkedThrough) {
  for (auto lookup : {KeyResolver::Lookup::ExactFirst, KeyResolver::Lookup::Listing}) {
    TempDir root;
    root.write("page.md", "x");
    std::filesystem::create_directory_symlink(".", root / "\\");
    std::filesystem::create_directory_symlink(".", root / "\\\\");
    KeyResolver resolver(root.path(), lookup);
    EXPECT_EQ(resolver.resolve("page.md").value(), root / "page.md");
    EXPECT_EQ(resolver.resolve("missing.md").value(), std::nullopt);
  }
}

// The exact spelling is asked of the system, which would stop at the NUL
// and find the folder "back" for either key.
TEST(ResolveKeyPath, KeyHoldingNulNamesNothing) {
  for (auto lookup : {KeyResolver::Lookup::ExactFirst, KeyResolver::Lookup::Listing}) {
    TempDir root;
    root.write("back/slash.md", "x");
    for (std::string_view key : {std::string_view("back\0/slash.md", 14), std::string_view("back\0\0", 6)}) {
      auto found = KeyResolver(root.path(), lookup).resolve(key);
      ASSERT_TRUE(found) << found.error().chain();
      EXPECT_EQ(*found, std::nullopt);
    }
  }
}

// A folder that cannot be listed proves no file absent: a key its listing
// would have to settle is an error, asked once or again, never "not found".
// An exact name the system still reaches inside it is found without one.
TEST(ResolveKeyPath, AFolderThatCannotBeListedProvesNothing) {
  TempDir root;
  root.write("locked/page.md", "x");
  root.write("locked/Sub/page.md", "x");
  testing::UnreadableFolder locked(root / "locked", std::filesystem::perms::owner_exec);
  if (!locked.refuses_listing()) GTEST_SKIP() << "no way to make a folder unreadable here";
  for (auto lookup : {KeyResolver::Lookup::ExactFirst, KeyResolver::Lookup::Listing}) {
    KeyResolver resolver(root.path(), lookup);
    for (const char* key : {"locked/missing.md", "locked/sub/page.md", "locked/missing.md"}) {
      EXPECT_FALSE(resolver.exists(key)) << key;
      EXPECT_FALSE(resolver.resolve(key)) << key;
    }
    auto exact = resolver.resolve("locked/page.md");
    if (lookup == KeyResolver::Lookup::ExactFirst) {
      ASSERT_TRUE(exact) << exact.error().chain();
      EXPECT_EQ(*exact, root / "locked/page.md");
    } else {
      EXPECT_FALSE(exact);
    }
  }
}

// Nor does a bound folder that is gone: every key is an error, while the
// root itself is still named by the empty key.
TEST(ResolveKeyPath, AMissingRootProvesNothing) {
  TempDir parent;
  for (auto lookup : {KeyResolver::Lookup::ExactFirst, KeyResolver::Lookup::Listing}) {
    KeyResolver resolver(parent / "gone", lookup);
    for (const char* key : {"page.md", "docs/page.md"}) {
      EXPECT_FALSE(resolver.exists(key)) << key;
      EXPECT_FALSE(resolver.resolve(key)) << key;
    }
    EXPECT_EQ(resolver.resolve("").value(), parent / "gone");
  }
}

TEST(ResolveKeyPath, KeysThatLeaveTheRootAreRejected) {
  TempDir root;
  root.write("a/b.md", "x");
  KeyResolver resolver(root.path());
  for (const char* key : {"../etc/hostname", "a/../a/b.md", "/etc/hostname", "a//b.md", "./a/b.md", "a/"}) {
    auto found = resolver.resolve(key);
    EXPECT_FALSE(found) << key;
  }
}

TEST(PathNotUnderRootError, QuotesBothPaths) {
  EXPECT_EQ(path_not_under_root_error("C:\\x\\a.md", "D:\\site").message(),
            "Path \"C:\\\\x\\\\a.md\" is not under root \"D:\\\\site\"");
}

}  // namespace
}  // namespace tavio
