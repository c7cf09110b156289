/*
 * Drives the tray through a HeadlessShell that records its calls, and compares those records and
 * the captured log with what the menu and icon should cause. The fixture runs create_tray as the
 * shell's setup hook, so the handlers under test are the ones registered with the shell.
 * after_hiding separates the calls of one input from earlier ones by a numbered marker in the
 * record. The stored PNG is checked on its own, without a shell.
 */
#include "tray/tray.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/log.h"
#include "base/log_targets.h"
#include "shell_thread.h"
#include "tray/tray_icon.h"

namespace tavio::app {
namespace {

using tavio::testing::ShellThread;

// Gives what follows the first entry equal to the marker, and an empty list when the marker is
// absent or comes last.
std::vector<std::string> calls_after(const HeadlessShell& shell, const std::string& marker) {
  auto calls = shell.calls();
  auto it = std::find(calls.begin(), calls.end(), marker);
  return it == calls.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, calls.end());
}

class TrayTest : public ::testing::Test {
 protected:
  TrayTest() {
    // The hook has to be set before loop_ takes the shell, or setup could run without building the
    // tray.
    shell_.set_setup_hook([](Shell& shell) { return create_tray(shell); });
    loop_.emplace(shell_);
  }

  // The calls the shell saw for one tray input, from a hidden window.
  std::vector<std::string> after_hiding(const std::function<void()>& input) {
    // The record grows through the whole test and the search stops at the first match, so the
    // marker must differ per input: the third input looks for "show_message 3: ".
    std::string mark = std::to_string(++inputs_);
    // Hiding comes before the marker, which keeps the hide call itself out of the returned list.
    shell_.post([this, mark] {
      (void)shell_.window("main")->hide();
      (void)shell_.show_message(mark, "");
    });
    input();
    // The posted work and the input must have been handled before the record is read.
    EXPECT_TRUE(loop_->settle());
    return calls_after(shell_, "show_message " + mark + ": ");
  }

  // Members are destroyed in reverse order: loop_ goes before the shell it refers to, and the log
  // capture outlives both.
  log::Capture log_;
  int inputs_ = 0;
  HeadlessShell shell_{{}, CallRecord::Kept};
  // Optional so that it can be built in the constructor's body, after the hook is set.
  std::optional<ShellThread> loop_;
};

TEST_F(TrayTest, IsBuiltAsTheTableGivesIt) {
  ASSERT_TRUE(loop_->settle());
  std::optional<TrayOptions> tray = shell_.tray();
  ASSERT_TRUE(tray.has_value());
  // Literals instead of the constants from tray.h, so that a changed constant fails here.
  EXPECT_EQ(tray->id, "tavio-tray");
  EXPECT_EQ(tray->tooltip, "Tavio - File Sync Client");
  EXPECT_TRUE(tray->show_menu_on_left_click);
  EXPECT_EQ(tray->icon.width, 32u);
  EXPECT_EQ(tray->icon.height, 32u);
  // Four bytes a pixel, 4096 in all: decoding has widened the stored grey and alpha to RGBA.
  EXPECT_EQ(tray->icon.rgba.size(), 32u * 32u * 4u);
  const std::vector<MenuEntry> menu = {
      {"show", "Show Tavio", true},
      {"reveal_folder", "Reveal Folder", true},
      {},
      {"sync_now", "Sync Now", true},
      {"status", "Status: Idle", false},
      {},
      {"settings", "Settings...", true},
      {},
      {"check_update", "Check for Updates", true},
      {},
      {"quit", "Quit Tavio", true},
  };
  EXPECT_EQ(tray->menu, menu);
  EXPECT_TRUE(log_.contains(log::Level::Info, kTrayLog, "System tray icon created successfully"));
}

TEST(TrayIconTest, StoredImageIsA32PixelGreyAlphaPng) {
  auto png = tray_icon_png();
  // The header fields read below end at index 25: 8 signature bytes, 4 of chunk length, 4 of chunk
  // type, then width, height, depth and colour type.
  ASSERT_GE(png.size(), 26u);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(png.begin(), png.begin() + 8, signature));
  EXPECT_EQ(png[19], 32);  // width, big-endian
  EXPECT_EQ(png[23], 32);  // height
  EXPECT_EQ(png[24], 8);   // bit depth
  EXPECT_EQ(png[25], 4);   // grey with alpha
}

TEST_F(TrayTest, MenuItemsActAsTheTableSays) {
  struct Case {
    const char* item;
    std::vector<std::string> calls;
  };
  // "status" has no branch in the handler, and "Show" proves that ids are compared with case.
  // "quit" has its own test because it ends the loop.
  const Case cases[] = {
      {"show", {"show main", "focus main"}},
      {"settings", {"show main", "focus main", "emit tray-open-settings null"}},
      {"sync_now", {"emit tray-sync-now null"}},
      {"reveal_folder", {"emit tray-reveal-folder null"}},
      {"check_update", {"emit tray-check-update null"}},
      {"status", {}},
      {"Show", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(after_hiding([&] { shell_.choose_tray_item(c.item); }), c.calls) << c.item;
  }
  // Ten lines: one from setup, one for each of the seven choices, and a second one for the two ids
  // that match no branch.
  EXPECT_EQ(log_.messages(log::Level::Info, kTrayLog),
            (std::vector<std::string>{"System tray icon created successfully",
                                      "Tray menu event: \"show\"", "Tray menu event: \"settings\"",
                                      "Tray menu event: \"sync_now\"", "Tray menu event: \"reveal_folder\"",
                                      "Tray menu event: \"check_update\"", "Tray menu event: \"status\"",
                                      "Unhandled menu item: MenuId(\"status\")", "Tray menu event: \"Show\"",
                                      "Unhandled menu item: MenuId(\"Show\")"}));
}

TEST_F(TrayTest, SettingsOnAHiddenWindowShowsItBeforeTheEvent) {
  EXPECT_EQ(after_hiding([&] { shell_.choose_tray_item("settings"); }),
            (std::vector<std::string>{"show main", "focus main", "emit tray-open-settings null"}));
  // The record proves the order of the calls; this looks at the state they leave behind.
  EXPECT_TRUE(shell_.window_visible("main"));
}

TEST_F(TrayTest, IconEvents) {
  using Kind = TrayIconEvent::Kind;
  struct Case {
    TrayIconEvent event;
    std::vector<std::string> calls;
  };
  // On a press the handler does nothing, so "open_tray_menu" in the Down rows is the shell's own
  // doing. The handler's part shows in the left release and the left double click.
  const Case cases[] = {
      {{Kind::Click, MouseButton::Left, ButtonState::Down}, {"open_tray_menu"}},
      {{Kind::Click, MouseButton::Left, ButtonState::Up}, {"show main", "focus main"}},
      {{Kind::DoubleClick, MouseButton::Left}, {"show main", "focus main"}},
      {{Kind::Click, MouseButton::Right, ButtonState::Down}, {"open_tray_menu"}},
      {{Kind::Click, MouseButton::Right, ButtonState::Up}, {}},
      {{Kind::Click, MouseButton::Middle, ButtonState::Up}, {}},
      {{Kind::DoubleClick, MouseButton::Right}, {}},
      {{Kind::Enter}, {}},
      {{Kind::Move}, {}},
      {{Kind::Leave}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(after_hiding([&] { shell_.tray_icon_event(c.event); }), c.calls);
  }
}

TEST_F(TrayTest, QuitEndsTheLoopWithZero) {
  shell_.choose_tray_item("quit");
  auto result = loop_->finish();
  ASSERT_TRUE(result.has_value());
  // The exit code lies inside two layers, and both are asserted before they are unwrapped.
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(**result, 0);
  EXPECT_EQ(log_.messages(log::Level::Info, kTrayLog),
            (std::vector<std::string>{"System tray icon created successfully", "Tray menu event: \"quit\"",
                                      "Quit requested from tray"}));
}

}  // namespace
}  // namespace tavio::app
