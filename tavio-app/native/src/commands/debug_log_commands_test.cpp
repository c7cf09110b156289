/*
 * Checks the debug-log switch through real calls, looking at both places that hold it: the flag
 * the page reads back and the settings file on disk. The cases cover a normal change, a missing
 * file, a file that cannot be parsed and an argument of the wrong type.
 */
#include "commands/debug_log_commands.h"

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/file_limits.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "command_test_support.h"
#include "config/paths.h"

namespace tavio::app::testing {
namespace {

std::filesystem::path config_path() { return config_file_path().value(); }

TEST(DebugLogCommandsTest, SettingTheFlagStoresItBesideTheOtherSettings) {
  CommandHarness harness;
  log::Capture capture;
  EXPECT_EQ(harness.call("get_show_debug_logs"), ok("false"));
  EXPECT_EQ(harness.call("set_show_debug_logs", R"({"show":true})"), ok("null"));
  EXPECT_EQ(harness.call("get_show_debug_logs"), ok("true"));
  Config stored = Config::load().value();
  EXPECT_TRUE(stored.show_debug_logs);
  // The harness's service address must survive, which shows that saving the flag does not reset
  // the other settings.
  EXPECT_EQ(stored.api_base_url, harness.service().url());
  EXPECT_TRUE(capture.contains(log::Level::Info, kCommandsLog, "Debug logs setting updated to: true"));
  // The state's copy of the settings keeps what start-up read.
  EXPECT_FALSE(harness.state().config.show_debug_logs);
}

TEST(DebugLogCommandsTest, WithoutASettingsFileOneIsWrittenWithTheDefaults) {
  CommandHarness harness;
  // With the file gone, loading still succeeds and gives the defaults, so the setter creates a
  // file rather than failing.
  std::filesystem::remove(config_path());
  EXPECT_EQ(harness.call("set_show_debug_logs", R"({"show":true})"), ok("null"));
  Config expected = Config::defaults();
  expected.show_debug_logs = true;
  EXPECT_EQ(Config::load().value(), expected);
}

TEST(DebugLogCommandsTest, AnUnreadableSettingsFileFailsButTheFlagChanges) {
  CommandHarness harness;
  // Text that is not JSON makes the load step fail, after the flag in memory has already been set.
  ASSERT_TRUE(write_file_atomically(config_path(), "{not json"));
  Reply r = harness.call("set_show_debug_logs", R"({"show":true})");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.json.starts_with(R"("Internal error: Failed to load config: )")) << r.json;
  EXPECT_EQ(harness.call("get_show_debug_logs"), ok("true"));
  // The broken file is left byte for byte, since the setter stops before saving and never replaces
  // it with defaults.
  EXPECT_EQ(read_text_file(config_path(), kSettingsFileLimit).value(), "{not json");
}

TEST(DebugLogCommandsTest, AFlagThatIsNoBooleanIsRefusedBeforeAnythingChanges) {
  CommandHarness harness;
  // The text "true" is not converted to a boolean. Parsing fails before the setter runs, so
  // neither the flag nor the file changes.
  Reply r = harness.call("set_show_debug_logs", R"({"show":"true"})");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.json.starts_with(R"("invalid args `show` for command `set_show_debug_logs`: )")) << r.json;
  EXPECT_EQ(harness.call("get_show_debug_logs"), ok("false"));
  EXPECT_FALSE(Config::load().value().show_debug_logs);
}

}  // namespace
}  // namespace tavio::app::testing
