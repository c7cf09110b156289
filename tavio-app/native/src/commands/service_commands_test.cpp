#include "commands/service_commands.h"

#include <gtest/gtest.h>

#include "command_test_support.h"

namespace tavio::app::testing {
namespace {

TEST(ServiceCommandsTest, AnswersTheConfiguredServiceAddress) {
  CommandHarness harness;
  EXPECT_EQ(harness.call("get_api_base_url"), ok("\"" + harness.service().url() + "\""));
}

TEST(ServiceCommandsTest, TrailingSlashesOfTheSettingAreDropped) {
  CommandHarness harness("http://127.0.0.1:1//");
  EXPECT_EQ(harness.call("get_api_base_url"), ok("\"http://127.0.0.1:1\""));
}

}  // namespace
}  // namespace tavio::app::testing
