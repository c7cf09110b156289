/*
 * Tests reading and writing source files in the bound folder, mostly through the commands and once
 * on `BoundFolder` directly. A table runs each path through both a read and a write and compares
 * the outside folder before and after. Single tests then cover file contents, modes, special files
 * and missing folders, and the last one swaps a folder between check and use. The harnesses are
 * signed out, so these commands are shown to work without a session.
 */
#include "commands/local_source_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "base/log.h"
#include "base/log_targets.h"
#include "commands/bound_folder.h"
#include "content_test_support.h"
#include "local_files_test_support.h"

namespace tavio::app::testing {
namespace {

namespace fs = std::filesystem;

// These texts are compared exactly. The prefix comes from mapping folder errors to the internal
// kind, and the system's own wording and number are part of the message.
constexpr const char* kTraversal = "Internal error: Path traversal not allowed";
constexpr const char* kMissing = "Internal error: File not found: No such file or directory (os error 2)";
constexpr const char* kIsFolder = "Internal error: Failed to read file: Is a directory (os error 21)";
constexpr const char* kInvalid = "Internal error: Invalid file path";

// `path` holds "{root}" for the tree's root; `written` names the file,
// relative to the root, that holds the new text after a write that succeeds.
struct PathCase {
  const char* name;
  const char* path;
  // `read_ok` decides which of the two this is.
  const char* read;  // the file's text, or the error text
  bool read_ok;
  const char* write_error;  // null: the write succeeds
  // Null whenever `write_error` is set, so it may be used only after a write that succeeds.
  const char* written;
};

// Reads and writes can refuse one path differently. A read needs an existing file, so
// "../site-other/none.md" is reported as missing, while a write, which could create it, reports
// the traversal. "/" names no file to write and is invalid there. "in-link" is followed to
// sub/b.md because its target lies inside. hard.md may be written although it shares its data with
// an outside file: the write puts a new file under the name and leaves the outside one alone.
const PathCase kPathCases[] = {
    {"PlainFile", "sub/b.md", "# B", true, nullptr, "site/sub/b.md"},
    {"SiblingWithTheFolderNameAsPrefix", "../site-other/x.md", kTraversal, false, kTraversal, nullptr},
    {"MissingFileInTheSibling", "../site-other/none.md", kMissing, false, kTraversal, nullptr},
    {"NewFolderInTheSibling", "../site-other/new/x.md", kMissing, false, kTraversal, nullptr},
    {"DotDot", "..", kTraversal, false, kTraversal, nullptr},
    {"ClimbingThroughAMissingFolder", "a/../../x", kMissing, false, kTraversal, nullptr},
    {"ClimbingThroughAnExistingFolder", "sub/../../outside/secret.txt", kTraversal, false, kTraversal, nullptr},
    {"AbsoluteOutside", "{root}/outside/secret.txt", kTraversal, false, kTraversal, nullptr},
    {"AbsoluteInside", "{root}/site/a.md", "# A", true, nullptr, "site/a.md"},
    {"Root", "/", kTraversal, false, kInvalid, nullptr},
    {"Empty", "", kIsFolder, false, kTraversal, nullptr},
    {"Dot", ".", kIsFolder, false, kTraversal, nullptr},
    {"BackslashIsPartOfTheName", "back\\slash.md", "# back", true, nullptr, "site/back\\slash.md"},
    {"LinkInside", "in-link", "# B", true, nullptr, "site/sub/b.md"},
    {"LinkOutward", "out-link", kTraversal, false, kTraversal, nullptr},
    {"DanglingLink", "dangling", kTraversal, false, kTraversal, nullptr},
    {"ThroughAFolderLinkOutward", "outdir-link/secret.txt", kTraversal, false, kTraversal, nullptr},
    {"NewFoldersBelowAFolderLinkOutward", "outdir-link/deep/new.txt", kMissing, false, kTraversal, nullptr},
    {"HardLinkToAnOutsideFile", "hard.md", "hard", true, nullptr, "site/hard.md"},
    {"TwoNewLevelsOfFolders", "new1/new2/c.md", kMissing, false, nullptr, "site/new1/new2/c.md"},
};

class LocalPathTest : public ::testing::TestWithParam<PathCase> {
 protected:
  LocalPathTest() : h(false) { h.state().current_folder->set(tree.site()); }

  // Fills in the root, which is known only at run time, and then encodes the path as a JSON
  // string, so that a backslash in a file name is escaped and arrives as one character.
  std::string path_json() const {
    std::string path = GetParam().path;
    // 6 is the length of "{root}"; paths without the placeholder pass unchanged.
    if (auto at = path.find("{root}"); at != std::string::npos) path.replace(at, 6, tree.root().string());
    return to_json_reply(path);
  }

  HostileTree tree;
  ContentHarness h;
};

TEST_P(LocalPathTest, ReadsOnlyInsideTheFolder) {
  const PathCase& c = GetParam();
  // Taken before the call, so that it can be compared with the state afterwards, whether the call
  // succeeds or fails.
  const auto outside = tree.outside_listing();
  Reply reply = h.call("read_local_source_file", R"({"path":)" + path_json() + "}");
  EXPECT_EQ(reply, c.read_ok ? ok(to_json_reply(std::string(c.read))) : rejected(c.read));
  EXPECT_EQ(tree.outside_listing(), outside);
}

TEST_P(LocalPathTest, WritesOnlyInsideTheFolderAndChangesNothingOutside) {
  const PathCase& c = GetParam();
  const auto outside = tree.outside_listing();
  Reply reply = h.call("write_local_source_file", R"({"path":)" + path_json() + R"(,"content":"new text"})");
  if (c.write_error != nullptr) {
    EXPECT_EQ(reply, rejected(c.write_error));
  } else {
    EXPECT_EQ(reply, ok("null"));
    EXPECT_EQ(read_text_file(tree.root() / c.written, kSourceFileLimit).value(), "new text");
  }
  EXPECT_EQ(tree.outside_listing(), outside);
  // Writing through the link must replace the file it points to; replacing the link itself would
  // leave a plain file here.
  EXPECT_TRUE(fs::is_symlink(tree.site() / "in-link"));
}

INSTANTIATE_TEST_SUITE_P(Paths, LocalPathTest, ::testing::ValuesIn(kPathCases),
                         CaseName());

// Fixture for the single cases; `read` and `write` encode their arguments as JSON, so tests can
// pass paths and contents as plain text.
class LocalSourceTest : public ::testing::Test {
 protected:
  LocalSourceTest() : h(false) { h.state().current_folder->set(tree.site()); }

  Reply read(std::string_view path) { return h.call("read_local_source_file", R"({"path":)" + to_json_reply(std::string(path)) + "}"); }
  Reply write(std::string_view path, std::string_view content) {
    return h.call("write_local_source_file", R"({"path":)" + to_json_reply(std::string(path)) +
                                                 R"(,"content":)" + to_json_reply(std::string(content)) + "}");
  }

  HostileTree tree;
  ContentHarness h;
};

TEST_F(LocalSourceTest, APathWithNulIsRefusedAndNothingIsCreated) {
  EXPECT_EQ(h.call("read_local_source_file", R"({"path":"a.md\u0000.txt"})"), rejected(kInvalid));
  EXPECT_EQ(h.call("write_local_source_file", R"({"path":"new\u0000/x.md","content":"x"})"), rejected(kInvalid));
  EXPECT_FALSE(fs::exists(tree.site() / "new"));
}

// Opening a FIFO for reading normally blocks until a writer appears. No writer ever comes here, so
// an implementation that waited would hang the test.
TEST_F(LocalSourceTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  ASSERT_EQ(::mkfifo((tree.site() / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(read("pipe"), rejected("Internal error: Failed to read file: Not a regular file"));
  EXPECT_EQ(write("pipe", "x"), rejected("Internal error: Failed to write file: Not a regular file"));
}

TEST_F(LocalSourceTest, TextThatIsNotUtf8IsRefused) {
  tree.site();
  // 0xE9 begins a three-byte sequence in UTF-8, but the file ends right after it.
  std::ofstream(tree.site() / "latin1.md") << "caf\xE9";
  EXPECT_EQ(read("latin1.md"), rejected("Internal error: Failed to read file: stream did not contain valid UTF-8"));
}

TEST_F(LocalSourceTest, AFileOverTheSizeLimitIsRefused) {
  // One byte over the limit, the smallest size that must be refused.
  std::ofstream(tree.site() / "huge.md") << std::string(kLocalSourceLimit + 1, 'x');
  EXPECT_EQ(read("huge.md"), rejected("Internal error: Failed to read file: File is larger than 4 MiB"));
}

// Checks that a write swaps in a new file instead of overwriting the old one, while the mode
// survives and no helper file stays behind.
TEST_F(LocalSourceTest, AReplacedFileKeepsItsModeAndLeavesNoTemporaryFile) {
  ASSERT_EQ(::chmod((tree.site() / "a.md").c_str(), 0640), 0);
  struct stat before {};
  ::stat((tree.site() / "a.md").c_str(), &before);
  log::Capture capture;
  // Two bytes for each accented letter and one for the "t" make the 5 bytes expected in the log
  // line below.
  EXPECT_EQ(write("a.md", "\xC3\xA9t\xC3\xA9"), ok("null"));
  struct stat after {};
  ::stat((tree.site() / "a.md").c_str(), &after);
  // The mask drops the file type bits and keeps the permission bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // `before` was taken ahead of the write; a different inode number means the name now belongs to
  // another file.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(read("a.md"), ok("\"\xC3\xA9t\xC3\xA9\""));
  // A leftover temporary file would show up as a name starting with a dot, so the site folder must
  // not hold such names of its own.
  for (const auto& entry : fs::directory_iterator(tree.site())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Writing local source file: a.md (5 bytes)", "Reading local source file: a.md"}));
}

TEST_F(LocalSourceTest, AnEmptyContentWritesAnEmptyFile) {
  EXPECT_EQ(write("empty.md", ""), ok("null"));
  // The raw string is two quote characters, the JSON form of an empty text.
  EXPECT_EQ(read("empty.md"), ok(R"("")"));
}

TEST_F(LocalSourceTest, WritingOverAFolderFails) {
  EXPECT_EQ(write("sub", "x"), rejected("Internal error: Failed to write file: Is a directory (os error 21)"));
  EXPECT_TRUE(fs::is_directory(tree.site() / "sub"));
}

// a.md is a regular file, so it cannot serve as a folder for c.md, and creating it as one reports
// that it exists.
TEST_F(LocalSourceTest, AFileInTheWayOfANewFolderFailsTheWrite) {
  EXPECT_EQ(write("a.md/c.md", "x"), rejected("Internal error: Failed to create directories: File exists (os error 17)"));
}

// The two states fail at different steps: with no folder set, `require_folder` answers in its own
// words; with a deleted one, opening it fails and the error carries the internal prefix.
TEST_F(LocalSourceTest, WithoutAFolderOrWithADeletedOneNothingIsTouched) {
  const std::string updates = R"({"updates":[]})";
  h.state().current_folder->set(std::nullopt);
  EXPECT_EQ(read("a.md"), rejected("No folder selected"));
  EXPECT_EQ(write("a.md", "x"), rejected("No folder selected"));
  EXPECT_EQ(h.call("apply_local_reverse_map", updates), rejected("No folder selected"));
  h.state().current_folder->set(tree.root() / "gone");
  const char* gone = "Internal error: Failed to canonicalize folder: No such file or directory (os error 2)";
  EXPECT_EQ(read("a.md"), rejected(gone));
  EXPECT_EQ(write("a.md", "x"), rejected(gone));
  EXPECT_EQ(h.call("apply_local_reverse_map", updates), rejected(gone));
  // The writes create missing folders below the bound one, but must not bring back the bound
  // folder itself.
  EXPECT_FALSE(fs::exists(tree.root() / "gone"));
  EXPECT_TRUE(h.service().journal().empty());
}

// The folder test and the use are separate steps; a folder swapped for a
// link to the outside between them is not followed.
TEST(BoundFolderTest, AFolderSwappedForALinkAfterTheTestIsNotFollowed) {
  HostileTree tree;
  auto folder = BoundFolder::open(tree.site());
  ASSERT_TRUE(folder);
  // Both handles are obtained while "sub" is still a real folder; the swap must come after them
  // for the test to mean anything.
  auto checked = folder->resolve("sub/b.md");
  ASSERT_TRUE(checked);
  auto target = folder->prepare_write("sub/new.md");
  ASSERT_TRUE(target);
  fs::rename(tree.site() / "sub", tree.site() / "sub-moved");
  // The link's target is relative to the site folder, so it leads to the root's outside folder.
  fs::create_symlink("../outside", tree.site() / "sub");
  // Gives the link a readable b.md to lead to, so that following it would succeed and the test
  // would notice. The listing is taken after this, as it has to include the file.
  std::ofstream(tree.root() / "outside/b.md") << "outside";
  const auto outside = tree.outside_listing();

  auto read = folder->read(*checked);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "Path traversal not allowed");
  // The write succeeds, yet lands in the renamed folder: the target stays tied to the folder it
  // was prepared in, not to the name "sub".
  ASSERT_TRUE(BoundFolder::replace(*target, "new"));
  EXPECT_EQ(read_text_file(tree.site() / "sub-moved/new.md", kSourceFileLimit).value(), "new");
  EXPECT_EQ(tree.outside_listing(), outside);
}

}  // namespace
}  // namespace tavio::app::testing
