/*
 * Checks the editing rules of ProjectStructure in memory, without any JSON. Paths are normalised
 * to a leading slash first, and the setters then create, change or drop map entries under that
 * key. The file rules run as a table of states before and after one edit, while folders, ignore
 * patterns and cloning are tested step by step. Several starting states are assigned directly to
 * the maps, because the setters would not leave them behind.
 */
#include "schema/project_structure.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavio {
namespace {

using Files = std::unordered_map<std::string, FileConfig>;
using Folders = std::unordered_map<std::string, FolderConfig>;

// A slash is added only when the first character is not one already, so the empty path becomes "/"
// and "//x" is not collapsed. Backslashes, letter case and a trailing slash pass through
// unchanged, which means "docs" and "docs/" give different keys.
TEST(WithLeadingSlash, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"docs/a.md", "/docs/a.md"},   {"/docs", "/docs"}, {"//x", "//x"}, {"", "/"}, {"docs\\a.md", "/docs\\a.md"},
      {"Docs/A.md/", "/Docs/A.md/"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(with_leading_slash(input), expected) << input;
}

// One edit with the complete files map expected before and after it, so an entry left over or lost
// by mistake also fails the case.
struct FileEdit {
  const char* name;
  Files before;
  std::function<void(ProjectStructure&)> edit;
  Files after;
};

TEST(ProjectStructureEditing, FileRules) {
  const FileConfig ignored{std::nullopt, true};
  const FileConfig ignored_with_notes{"notes", true};
  const FileConfig notes_only{"notes", std::nullopt};
  // Clearing either value drops the entry unless instructions or an ignore flag of true remain. An
  // ignore flag of false does not hold an entry: {"notes", false} disappears when its instructions
  // are emptied. Setting instructions leaves that flag alone, though, so {nullopt, false} becomes
  // {"x", false}. Only the empty string clears; a single space is stored as it is.
  const FileEdit cases[] = {
      {"ignore creates an entry", {}, [](auto& s) { s.set_file_ignored("a.md", true); }, {{"/a.md", ignored}}},
      {"ignore keeps instructions",
       {{"/a.md", notes_only}},
       [](auto& s) { s.set_file_ignored("/a.md", true); },
       {{"/a.md", ignored_with_notes}}},
      {"unignore without entry changes nothing", {}, [](auto& s) { s.set_file_ignored("a.md", false); }, {}},
      {"unignore leaves instructions",
       {{"/a.md", ignored_with_notes}},
       [](auto& s) { s.set_file_ignored("a.md", false); },
       {{"/a.md", notes_only}}},
      {"unignore drops a bare entry", {{"/a.md", ignored}}, [](auto& s) { s.set_file_ignored("a.md", false); }, {}},
      {"unignore of an entry with ignore false drops it",
       {{"/a.md", FileConfig{std::nullopt, false}}},
       [](auto& s) { s.set_file_ignored("a.md", false); },
       {}},
      {"empty instructions keep an ignored entry",
       {{"/a.md", ignored_with_notes}},
       [](auto& s) { s.set_file_instructions("a.md", ""); },
       {{"/a.md", ignored}}},
      {"empty instructions remove the entry",
       {{"/a.md", notes_only}},
       [](auto& s) { s.set_file_instructions("a.md", ""); },
       {}},
      {"empty instructions remove an entry with ignore false",
       {{"/a.md", FileConfig{"notes", false}}},
       [](auto& s) { s.set_file_instructions("a.md", ""); },
       {}},
      {"empty instructions on a path without entry", {}, [](auto& s) { s.set_file_instructions("a.md", ""); }, {}},
      {"a space is instructions",
       {},
       [](auto& s) { s.set_file_instructions("a.md", " "); },
       {{"/a.md", FileConfig{" ", std::nullopt}}}},
      {"instructions keep ignore false",
       {{"/a.md", FileConfig{std::nullopt, false}}},
       [](auto& s) { s.set_file_instructions("a.md", "x"); },
       {{"/a.md", FileConfig{"x", false}}}},
      {"keys are not case folded",
       {{"/A.md", ignored}},
       [](auto& s) { s.set_file_ignored("a.md", true); },
       {{"/A.md", ignored}, {"/a.md", ignored}}},
  };
  for (const auto& c : cases) {
    ProjectStructure s;
    // Assigned without the setters, so that a case can start from an explicit ignore false.
    s.files = c.before;
    c.edit(s);
    // Unordered maps compare by content, so the case with both "/A.md" and "/a.md" does not depend
    // on their order.
    EXPECT_EQ(s.files, c.after) << c.name;
    EXPECT_TRUE(s.folders.empty()) << c.name;
    // Edits do not raise the version; it keeps its default.
    EXPECT_EQ(s.version, 1u) << c.name;
  }
}

TEST(ProjectStructureEditing, FolderRules) {
  ProjectStructure s;
  // Both spellings reach the key "/docs", so the second call replaces the first text and the map
  // holds one entry.
  s.set_folder_instructions("docs", "Guides");
  s.set_folder_instructions("/docs", "Guides v2");
  EXPECT_EQ(s.folders, (Folders{{"/docs", FolderConfig{"Guides v2"}}}));
  EXPECT_EQ(s.folder_instructions("docs"), "Guides v2");

  s.set_folder_instructions("/docs", "");
  EXPECT_TRUE(s.folders.empty());
  // Clearing a folder that has no entry must not create an empty one.
  s.set_folder_instructions("/none", "");
  EXPECT_TRUE(s.folders.empty());

  // Set directly because the setter treats "" as a removal. The getter must still tell a stored
  // empty string from an entry without instructions.
  s.folders["/"] = FolderConfig{""};
  s.folders["/bare"] = FolderConfig{};
  // The empty path is normalised to "/", so both lookups find the same entry.
  EXPECT_EQ(s.folder_instructions(""), "");
  EXPECT_EQ(s.folder_instructions("/"), "");
  // An entry without instructions and a missing entry both read as nullopt; callers cannot tell
  // them apart here.
  EXPECT_EQ(s.folder_instructions("bare"), std::nullopt);
  EXPECT_EQ(s.folder_instructions("missing"), std::nullopt);
}

TEST(ProjectStructureEditing, IgnorePatterns) {
  ProjectStructure s;
  s.add_ignore_pattern("*.tmp");
  // The pattern is present already, so the list must not grow. "*.TMP" is added next because
  // patterns are compared with their case.
  s.ensure_ignore_pattern("*.tmp");
  s.add_ignore_pattern("*.TMP");
  s.add_ignore_pattern("drafts/*");
  EXPECT_EQ(s.ignorePatterns, (std::vector<std::string>{"*.tmp", "*.TMP", "drafts/*"}));

  // Two equal patterns are put in directly: removal must take out both and keep the order of the
  // rest.
  s.ignorePatterns = {"a", "b", "a", "c"};
  s.remove_ignore_pattern("a");
  EXPECT_EQ(s.ignorePatterns, (std::vector<std::string>{"b", "c"}));
  s.remove_ignore_pattern("missing");
  EXPECT_EQ(s.ignorePatterns, (std::vector<std::string>{"b", "c"}));
}

// The edits to the copy would show in the original if the two shared a map or a list: unignoring
// a.md empties the copy's files, while the original must keep its one entry.
TEST(ProjectStructure, CloneIsIndependent) {
  ProjectStructure s;
  s.set_file_ignored("a.md", true);
  ProjectStructure copy = s.clone();
  copy.set_file_ignored("a.md", false);
  copy.add_ignore_pattern("x");
  EXPECT_EQ(s.files.size(), 1u);
  EXPECT_TRUE(s.ignorePatterns.empty());
}

}  // namespace
}  // namespace tavio
