/*
 * Builds contexts from real temporary folders and compares them with trees written out by hand.
 * Results usually pass through JSON first, so the wire form is tested along with the walk, and
 * both sides are sorted because directory order is not fixed. Captured log messages show which
 * entries were skipped, and why. Several cases plant files or folders that would fail the build if
 * they were read, so success itself proves that they were left alone.
 */
#include "schema/project_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/log.h"
#include "base/log_targets.h"
#include "temp_dir.h"
#include "text/quote.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Builds an expected node, with the children's map keys taken from the last part of their paths:
// "/docs/Deep Folder" is stored under "Deep Folder".
ProjectContextNode node(std::string path, std::vector<std::string> files, std::optional<std::string> prompt = {},
                        std::vector<ProjectContextNode> children = {}) {
  ProjectContextNode n{std::move(path), std::move(files), std::move(prompt), {}, std::nullopt};
  for (auto& child : children) {
    // Copied out before the next line moves the child, and its path with it, into the map.
    std::string name = child.path.substr(child.path.rfind('/') + 1);
    n.children.emplace(std::move(name), std::move(child));
  }
  return n;
}

// The tree as the service reads it: written and parsed again.
ProjectContextNode through_json(const ProjectContextNode& n) {
  auto parsed = json::decode<ProjectContextNode>(json::encode(n));
  EXPECT_TRUE(parsed) << parsed.error().chain();
  // A failed parse is recorded, then an empty node is returned so that the test can go on to its
  // comparison.
  return parsed.value_or(ProjectContextNode{});
}

// Listing order is the file system's; sort the file lists to compare trees.
ProjectContextNode sorted(ProjectContextNode n) {
  std::sort(n.files.begin(), n.files.end());
  // Sorts every level, as the equality of nodes compares the file lists in order.
  for (auto& [name, child] : n.children) child = sorted(std::move(child));
  return n;
}

TEST(ProjectContext, EmptyFolder) {
  TempDir dir;
  auto request = build_default_project_context(dir.path(), "user-1");
  ASSERT_TRUE(request) << request.error().chain();
  // An absent prompt and file_count leave no key behind, while empty files and children are still
  // written.
  EXPECT_EQ(json::encode(*request), R"({"user_id":"user-1","root":{"path":"/","files":[],"children":{}}})");
}

TEST(ProjectContext, DefaultContextTakesPromptsFromPageFiles) {
  TempDir dir;
  dir.write("index.md", "# Home");
  // Both ends carry Unicode white space, U+3000 and U+00A0, that must go, while the line break and
  // the space inside the text have to stay.
  dir.write("_page.txt", " \t\u3000Site prompt\n with two lines \u00a0\n");
  dir.write("_Page.txt", "listed: the name differs in case");
  dir.write(".env", "secret");
  dir.write(".git/config", "x");
  dir.write("docs/guide.md", "g");
  // White space alone trims to nothing, so /docs has no prompt and the log says "(none)".
  dir.write("docs/_page.txt", " \n\t\u2003 ");
  dir.write("docs/Deep Folder/c.md", "c");
  dir.write("docs/Deep Folder/.hidden/d.md", "d");
  // The target is no ancestor of the link, so its contents appear a second time under /linked.
  fs::create_directory_symlink(dir / "docs/Deep Folder", dir / "linked");
  // A link without a target is neither a folder nor a regular file, so it is missing from the
  // expected tree.
  fs::create_symlink(dir / "gone.md", dir / "dangling.md");

  log::Capture capture;
  auto request = build_default_project_context(dir.path(), "u");
  ASSERT_TRUE(request) << request.error().chain();

  auto deep = node("/docs/Deep Folder", {"c.md"});
  auto expected = node("/", {"_Page.txt", "index.md"}, "Site prompt\n with two lines",
                       {node("/docs", {"guide.md"}, std::nullopt, {deep}), node("/linked", {"c.md"})});
  EXPECT_EQ(sorted(through_json(request->root)), sorted(expected));

  EXPECT_TRUE(
      capture.contains(log::Level::Info, kSchemaLog, "Building project context for " + quote_text(dir.path().native())));
  EXPECT_TRUE(capture.contains(log::Level::Debug, kSchemaLog, "Found legacy _page.txt at /docs: (none)"));
  EXPECT_TRUE(
      capture.contains(log::Level::Debug, kSchemaLog, "Found legacy _page.txt at /: Site prompt\n with two lines"));
  // No message may mention a dot name such as /.env or /.git. The info message holds the temporary
  // path, so that path must not have a dot folder in it either.
  for (const auto& event : capture.events()) {
    EXPECT_EQ(event.message.find("/."), std::string::npos) << event.message;
  }
}

TEST(ProjectContext, DocumentRulesAndInstructions) {
  TempDir dir;
  dir.write("_page.txt", "ignored by pattern, so no prompt");
  dir.write("keep.md", "k");
  dir.write("docs/a.md", "a");
  dir.write("docs/b.md", "b");
  dir.write("docs/A.md", "A");
  // Reading the \xFF byte would fail the build as invalid UTF-8. The pattern "_page.txt" covers
  // only the root's file, so it is the folder's instructions that keep this one closed.
  dir.write("docs/_page.txt", "\xFF not read: the document has instructions");
  dir.write("docs/post.draft.md", "draft");
  dir.write("notes/n.md", "n");
  dir.write("notes/sub/m.md", "m");
  dir.write("private/_page.txt", "\xFF not read: the folder is not entered");
  dir.write("private/p.md", "p");
  dir.write("empty-prompt/e.md", "e");
  dir.write("empty-prompt/_page.txt", "not read either");

  ProjectStructure structure;
  structure.ignorePatterns = {"notes/*", "*.draft.md", "_page.txt", "private"};
  // Given without the slash and stored as "/docs/a.md"; docs/A.md differs in case and stays
  // listed.
  structure.set_file_ignored("docs/a.md", true);
  structure.files["/docs/b.md"] = FileConfig{std::nullopt, false};
  structure.set_folder_instructions("docs", "Guides for users");
  // Set directly, because set_folder_instructions() with empty text would erase the entry instead
  // of storing "".
  structure.folders["/empty-prompt"] = FolderConfig{""};

  log::Capture capture;
  auto request = build_project_context(dir.path(), "u", &structure);
  ASSERT_TRUE(request) << request.error().chain();

  auto expected = node(
      "/", {"keep.md"}, std::nullopt,
      {node("/docs", {"A.md", "b.md"}, "Guides for users"), node("/notes", {}), node("/empty-prompt", {"e.md"}, "")});
  EXPECT_EQ(sorted(through_json(request->root)), sorted(expected));

  // /notes/sub/m.md is not in this list, since its folder is skipped and the walk never gets to
  // it.
  for (const char* path :
       {"/docs/a.md", "/docs/post.draft.md", "/notes/n.md", "/notes/sub", "/_page.txt", "/private"}) {
    EXPECT_TRUE(capture.contains(log::Level::Debug, kSchemaLog, fmt::format("Ignoring {} (matched ignore pattern)", path)))
        << path;
  }
  EXPECT_TRUE(capture.contains(log::Level::Debug, kSchemaLog, "Using structure instructions for /docs: Guides for users"));
}

TEST(ProjectContext, LinksBackToAnOpenFolderAreNotEntered) {
  TempDir dir;
  dir.write("a/x.md", "x");
  fs::create_directories(dir / "a/b");
  // Relative targets resolve from the folder that holds the link, so both `up` and `top` lead to
  // the root, which is open throughout the walk.
  fs::create_directory_symlink("..", dir / "a/up");
  fs::create_directory_symlink("../..", dir / "a/b/top");
  fs::create_directory_symlink(dir / "a", dir / "a/b/self");
  fs::create_directory_symlink(dir / "a/b", dir / "side");  // not a loop: entered

  auto request = build_default_project_context(dir.path(), "u");
  ASSERT_TRUE(request) << request.error().chain();
  // Below /side the open folders are the root and a/b, so a is entered there.
  auto side = node("/side", {}, std::nullopt, {node("/side/self", {"x.md"})});
  auto expected = node("/", {}, std::nullopt, {node("/a", {"x.md"}, std::nullopt, {node("/a/b", {})}), side});
  EXPECT_EQ(sorted(through_json(request->root)), sorted(expected));
}

TEST(ProjectContext, InvalidUtf8PageFileFailsTheBuild) {
  TempDir dir;
  dir.write("a.md", "a");
  // \xC3 opens a two-byte character that never ends. The file sits two folders down, so the error
  // also has to come up through each level with its text unchanged.
  dir.write("deep/er/_page.txt", "caf\xC3");
  auto request = build_default_project_context(dir.path(), "u");
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error().message(), "stream did not contain valid UTF-8");
}

TEST(ProjectContext, UnclosedBracketFailsBeforeListing) {
  TempDir dir;
  ProjectStructure structure;
  structure.add_ignore_pattern("docs/[ab");
  log::Capture capture;
  // The root is missing as well, so getting the pattern's error proves that patterns are compiled
  // before anything is listed.
  auto request = build_project_context(dir / "does-not-exist", "u", &structure);
  ASSERT_FALSE(request);
  EXPECT_NE(request.error().message().find("\"docs/[ab\""), std::string::npos) << request.error().message();
}

TEST(ProjectContext, MissingFolderFails) {
  TempDir dir;
  auto request = build_default_project_context(dir / "does-not-exist", "u");
  ASSERT_FALSE(request);
  // The plain system text is expected, with no path or other context added to it.
  EXPECT_EQ(request.error().message(), "No such file or directory (os error 2)");
}

TEST(ProjectContext, FileListIsCutAfterOneHundred) {
  // Exactly at the limit and one above it: 100 names must pass untouched, 101 must be cut.
  for (size_t count : {100, 101}) {
    TempDir dir;
    std::set<std::string> written;
    for (size_t i = 0; i < count; ++i) {
      std::string name = fmt::format("f{:03}.md", i);
      dir.write("many/" + name, "x");
      written.insert(name);
    }
    // If this file were counted, the run with 100 files would already be truncated.
    dir.write("many/_page.txt", "Many files");  // never counted

    log::Capture capture;
    auto request = build_default_project_context(dir.path(), "u");
    ASSERT_TRUE(request) << request.error().chain();
    const ProjectContextNode many = through_json(request->root.children.at("many"));
    ASSERT_EQ(many.files.size(), 100u) << count;
    // A set of the same size shows that no name is listed twice. Which name gets cut depends on
    // directory order, so it is not checked.
    EXPECT_EQ(std::set<std::string>(many.files.begin(), many.files.end()).size(), 100u);
    for (const auto& name : many.files) EXPECT_TRUE(written.contains(name)) << name;
    EXPECT_EQ(many.prompt, "Many files");
    const std::string text = json::encode(many);
    if (count == 100) {
      EXPECT_EQ(many.file_count, std::nullopt);
      EXPECT_EQ(text.find("file_count"), std::string::npos) << text;
      for (const auto& message : capture.messages(log::Level::Debug, kSchemaLog)) {
        EXPECT_FALSE(message.starts_with("Truncated")) << message;
      }
    } else {
      EXPECT_EQ(many.file_count, 101u);
      // file_count is the last field of the node, so it has to close the object, right after the
      // empty children.
      EXPECT_TRUE(text.ends_with(R"(,"children":{},"file_count":101})")) << text;
      EXPECT_TRUE(
          capture.contains(log::Level::Debug, kSchemaLog, "Truncated file list at /many to 100 files (total: 101)"));
    }
  }
}

}  // namespace
}  // namespace tavio
