// Names that a key spells otherwise than the disk, as the owner meets them:
// synced when the watch starts, edited under the watch, removed. Each one
// that has a key the service can take reaches it and follows the file;
// one that has none is named once, with its reason, and never counts as
// pending. A real folder and inotify, index.db and HTTP to the service.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "commands/status_commands.h"
#include "text/quote.h"
#include "watch/watch_start.h"
#include "watch_test_support.h"

namespace tavio::app {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

struct NameCase {
  const char* label;
  std::vector<std::string> files;  // written before the watch starts
  std::string edited;              // written again under the watch
  std::string removed;             // then removed
  // What the service holds: by remote path, the name whose content it is.
  std::map<std::string, std::string> held;
  // The indexer's warnings: each "{}" is the first name's path, quoted;
  // "{2}" the second's.
  std::vector<std::string> warnings;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

constexpr const char* kRefusedEmpty = "File {} cannot be uploaded: Invalid file key \"\": empty";
constexpr const char* kTwins = "Files {} and {2} have the same key \"inside.md\": only the first is uploaded";

const NameCase kCases[] = {
    {"Control", {"docs/page.md"}, "docs/page.md", "docs/page.md", {{"/docs/page.md", "docs/page.md"}}, {}},
    {"FolderOneBackslash", {"\\/inside.md"}, "\\/inside.md", "\\/inside.md", {{"/inside.md", "\\/inside.md"}}, {}},
    {"FolderTwoBackslashes",
     {"\\\\/inside.md"},
     "\\\\/inside.md",
     "\\\\/inside.md",
     {{"/inside.md", "\\\\/inside.md"}},
     {}},
    {"FolderInnerBackslash", {"a\\b/f.md"}, "a\\b/f.md", "a\\b/f.md", {{"/a/b/f.md", "a\\b/f.md"}}, {}},
    {"FileInnerBackslash", {"a\\b"}, "a\\b", "a\\b", {{"/a/b", "a\\b"}}, {}},
    {"FileLeadingBackslash", {"\\lead.md"}, "\\lead.md", "\\lead.md", {{"/lead.md", "\\lead.md"}}, {}},
    {"FileOneBackslash", {"\\"}, "\\", "\\", {}, {kRefusedEmpty}},
    {"FileTwoBackslashes", {"\\\\"}, "\\\\", "\\\\", {}, {kRefusedEmpty}},
    {"FilesOneAndTwoBackslashes", {"\\", "\\\\"}, "\\\\", "\\", {}, {kRefusedEmpty, kRefusedEmpty}},
    {"EmptyComponent",
     {"sub/\\x.md"},
     "sub/\\x.md",
     "sub/\\x.md",
     {},
     {"File {} cannot be uploaded: Invalid file key \"sub//x.md\": bad path component"}},
    {"EmptyComponentInAName",
     {"a\\\\b.md"},
     "a\\\\b.md",
     "a\\\\b.md",
     {},
     {"File {} cannot be uploaded: Invalid file key \"a//b.md\": bad path component"}},
    // The folder's name comes first: its file is the one uploaded.
    {"KeyTwinOfAFolderedName",
     {"\\\\/inside.md", "inside.md"},
     "\\\\/inside.md",
     "inside.md",
     {{"/inside.md", "\\\\/inside.md"}},
     {kTwins}},
};

class NamesUnderTheWatchTest : public ::testing::TestWithParam<NameCase> {
 protected:
  void TearDown() override { EXPECT_TRUE(testing::stop_watch_and_wait(h_.state(), watch_threads_)); }

  std::filesystem::path on_disk(const std::string& name) const { return h_.folder() / name; }
  void write(const std::string& name, const std::string& stage) const { h_.folder().write(name, content(name, stage)); }
  static std::string content(const std::string& name, const std::string& stage) { return stage + " of " + name; }

  // The files written after the case's own change reach the service only
  // once the watch has handled that change.
  void write_control(const std::string& stage) {
    std::this_thread::sleep_for(100ms);
    write("control.md", stage);
    ASSERT_TRUE(eventually([&] {
      auto control = h_.service().file("/control.md");
      return control && control->content == content("control.md", stage);
    }));
    ASSERT_TRUE(eventually([&] { return !h_.state().is_syncing->get(); }));
  }

  // Every name's content as the service should hold it, the control's
  // included; then the status.
  void expect_held(const std::map<std::string, std::string>& held, const std::map<std::string, std::string>& stages,
                   const std::string& control_stage) {
    std::map<std::string, std::string> expected{{"/control.md", content("control.md", control_stage)}};
    for (const auto& [remote, name] : held) expected[remote] = content(name, stages.at(name));
    std::map<std::string, std::string> stored;
    for (const auto& [remote, file] : h_.service().files()) stored[remote] = file.content;
    EXPECT_EQ(stored, expected);
    const SyncStatus status = get_sync_status(h_.state());
    EXPECT_EQ(status.pending_files, 0u);
    EXPECT_EQ(status.synced_files, expected.size());
  }

  // In name order: the scan meets names in the folder's order.
  std::vector<std::string> expected_warnings(const NameCase& c) const {
    std::vector<std::string> lines;
    for (std::string line : c.warnings) {
      const std::size_t nth = lines.size();
      const auto put = [&](std::string_view mark, std::size_t name) {
        const auto at = line.find(mark);
        if (at != std::string::npos) line.replace(at, mark.size(), quote_name(on_disk(c.files.at(name)).native()));
      };
      put("{}", nth);
      put("{2}", nth + 1);
      lines.push_back(std::move(line));
    }
    std::ranges::sort(lines);
    return lines;
  }

  testing::WatchHarness h_;
  std::set<std::string> watch_threads_;
};

TEST_P(NamesUnderTheWatchTest, IsSyncedEditedAndRemovedAsItsKeyAllows) {
  const NameCase& c = GetParam();
  std::map<std::string, std::string> stages;
  for (const std::string& name : c.files) {
    stages[name] = "first";
    write(name, "first");
  }
  write("control.md", "first");
  log::Capture log;
  auto clock = std::make_shared<testing::TestClock>();
  watch_threads_ =
      testing::threads_made_by([&] { ASSERT_TRUE(start_watch(h_.state(), testing::quick_timing(clock))); });
  write_control("synced");
  expect_held(c.held, stages, "synced");

  write(c.edited, "edited");
  stages[c.edited] = "edited";
  write_control("edited");
  expect_held(c.held, stages, "edited");

  std::filesystem::remove(on_disk(c.removed));
  std::map<std::string, std::string> left = c.held;
  std::erase_if(left, [&](const auto& held) { return held.second == c.removed; });
  write_control("removed");
  expect_held(left, stages, "removed");

  std::vector<std::string> warnings = log.messages(log::Level::Warn, kIndexerLog);
  std::ranges::sort(warnings);
  EXPECT_EQ(warnings, expected_warnings(c));
  EXPECT_EQ(log.messages(log::Level::Error, kSyncerLog), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Names, NamesUnderTheWatchTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
}  // namespace tavio::app
