/*
 * Runs the folder commands by name with JSON arguments, as a caller would, and compares the reply
 * text. What a command did beyond its reply is read from the state's current folder, from a log
 * capture, or from the calls that the headless shell recorded. Refusals are checked twice over:
 * the reply must carry the error, and the bound folder or the list of opened paths must be as it
 * was before the call.
 */
#include "commands/folder_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/log.h"
#include "base/log_targets.h"
#include "command_test_support.h"

namespace tavio::app::testing {
namespace {

// Quotes and escapes the text as one JSON string, so that a path can be spliced into a
// hand-written argument object and also compared with a reply.
std::string json_text(std::string_view text) {
  json::Writer w;
  w.string(text);
  return w.take();
}

// Picks the recorded calls that begin with "open " and drops those five characters, so "open
// /a/docs" gives "/a/docs". Order and repeats are kept, which lets a test count the openings.
std::vector<std::string> opened(const HeadlessShell& shell) {
  std::vector<std::string> out;
  for (const std::string& c : shell.calls()) {
    if (c.starts_with("open ")) out.push_back(c.substr(5));
  }
  return out;
}

TEST(SelectFolderTest, BindsAnExistingFolderAsGiven) {
  CommandHarness harness;
  tavio::testing::TempDir site;
  std::filesystem::create_directory(site / "sub");
  // Names the same directory as "sub" but with different text, so a command that normalised the
  // path would fail the comparisons below.
  std::string given = (site / "sub/../sub").string();
  log::Capture capture;
  EXPECT_EQ(harness.call("select_folder", R"({"path":)" + json_text(given) + "}"), ok("null"));
  EXPECT_EQ(harness.call("get_current_folder"), ok(json_text(given)));
  // The whole list is compared, so an added, dropped or reordered info line in select_folder fails
  // here.
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"[select_folder] Called with path: " + given, "[select_folder] Path value: " + given,
                                      "[select_folder] Folder exists: true", "[select_folder] Is directory: true",
                                      "[select_folder] Folder path stored in state: " + given,
                                      "[select_folder] Command completed successfully"}));
}

TEST(SelectFolderTest, AFileOrAMissingPathLeavesTheBoundFolderAsItWas) {
  CommandHarness harness;
  tavio::testing::TempDir site;
  site.write("page.md", "# Page");
  // Set directly rather than through select_folder, so there is a known folder to keep without
  // running the command under test.
  harness.state().current_folder->set(site.path());
  struct Case {
    std::string path;
    const char* reply;
    std::string error_line;
  };
  // The file passes the existence check and fails the directory check that follows it; the missing
  // path is stopped at the first of the two.
  const Case cases[] = {
      {(site / "page.md").string(), "Internal error: Path is not a directory",
       "[select_folder] Path is not a directory: " + (site / "page.md").string()},
      {(site / "missing").string(), "Internal error: Folder does not exist",
       "[select_folder] Folder does not exist: " + (site / "missing").string()},
      {"", "Internal error: Folder does not exist", "[select_folder] Folder does not exist: "},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the error line of the case before out of the comparison.
    log::Capture capture;
    EXPECT_EQ(harness.call("select_folder", R"({"path":)" + json_text(c.path) + "}"), rejected(c.reply)) << c.path;
    EXPECT_EQ(capture.messages(log::Level::Error, kCommandsLog), std::vector<std::string>{c.error_line});
    EXPECT_EQ(harness.state().current_folder->get(), site.path());
  }
}

// Cut at the NUL, the path names an existing folder; the whole text must not pass for it.
TEST(FolderPathTest, APathWithANulIsRefusedByBothCommands) {
  CommandHarness harness;
  tavio::testing::TempDir site;
  harness.state().current_folder->set(site.path());
  std::filesystem::create_directory(site / "sub");
  // The NUL is added as a counted string because a literal read as a C string would end there. Up
  // to the NUL the text names the existing "sub".
  const std::string path = json_text((site / "sub").string() + std::string(1, '\0') + "/../../elsewhere");
  log::Capture capture;
  EXPECT_EQ(harness.call("select_folder", R"({"path":)" + path + "}"),
            rejected("Internal error: Path contains a NUL character"));
  EXPECT_EQ(capture.messages(log::Level::Error, kCommandsLog),
            std::vector<std::string>{"[select_folder] Path contains a NUL character"});
  EXPECT_EQ(harness.state().current_folder->get(), site.path());
  EXPECT_EQ(harness.call("reveal_folder", R"({"path":)" + path + "}"),
            rejected("Internal error: Path contains a NUL character"));
  EXPECT_TRUE(opened(harness.shell()).empty());
}

TEST(SelectFolderTest, WithoutAPathNothingRuns) {
  CommandHarness harness;
  EXPECT_EQ(harness.call("select_folder", "{}"),
            rejected("invalid args `path` for command `select_folder`: command select_folder missing required key path"));
  // The null reply shows that the rejected call bound nothing.
  EXPECT_EQ(harness.call("get_current_folder"), ok("null"));
}

TEST(RevealFolderTest, OpensFoldersAndTheFolderOfAFile) {
  CommandHarness harness;
  tavio::testing::TempDir site;
  site.write("docs/page.md", "# Page");
  EXPECT_EQ(harness.call("reveal_folder", R"({"path":)" + json_text((site / "docs").string()) + "}"), ok("null"));
  EXPECT_EQ(harness.call("reveal_folder", R"({"path":)" + json_text((site / "docs/page.md").string()) + "}"),
            ok("null"));
  EXPECT_EQ(harness.call("reveal_folder", R"({"path":)" + json_text((site / "gone").string()) + "}"),
            rejected("Internal error: Folder does not exist"));
  // "docs" appears twice: once opened itself, once as the parent of page.md. The path that does
  // not exist adds no entry.
  EXPECT_EQ(opened(harness.shell()), (std::vector<std::string>{(site / "docs").string(), (site / "docs").string()}));
}

TEST(RevealFolderTest, ARelativePathIsOpenedAbsoluteSoItCannotPassForAnOption) {
  CommandHarness harness;
  tavio::testing::TempDir site;
  std::filesystem::create_directory(site / "-n");
  std::filesystem::path before = std::filesystem::current_path();
  // The relative "-n" is resolved against the current directory, so the process has to stand in
  // the site during the call.
  std::filesystem::current_path(site.path());
  Reply r = harness.call("reveal_folder", R"({"path":"-n"})");
  // The current directory belongs to the whole process, so it is put back before the checks and
  // before the temporary site goes out of scope.
  std::filesystem::current_path(before);
  EXPECT_EQ(r, ok("null"));
  EXPECT_EQ(opened(harness.shell()), std::vector<std::string>{(site / "-n").string()});
}

}  // namespace
}  // namespace tavio::app::testing
