/*
 * Starts the headless program as a child process, writes request lines to its standard input and
 * checks its output, its log and its exit code. Each test works in a temporary home directory
 * passed through the environment. One session ends by choosing quit in the tray menu, the other by
 * closing the input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/log_targets.h"
#include "child_process.h"
#include "temp_dir.h"

// The two programs, driven from outside as a script or a user would.
namespace tavio::app {
namespace {

using tavio::testing::ChildProcess;

class ProgramsTest : public ::testing::Test {
 protected:
  // Points the home, configuration and data directories into `home_`, so that a run leaves the
  // user's own files alone. NO_COLOR asks for plain text, which the log searches below rely on.
  std::vector<std::string> sandbox_env() const {
    return {"HOME=" + home_.path().string(), "XDG_CONFIG_HOME=" + (home_ / "config").string(),
            "XDG_DATA_HOME=" + (home_ / "data").string(), "NO_COLOR=1"};
  }

  tavio::testing::TempDir home_;
};

TEST_F(ProgramsTest, HeadlessHostAnswersAScriptedSession) {
  ChildProcess host(TAVIO_HEADLESS_PROGRAM, sandbox_env());
  host.write_stdin(
      "{\"id\":1,\"cmd\":\"no_such_command\",\"args\":{}}\n"
      "{\"id\":\"b\",\"cmd\":\"Login\"}\n"
      "{\"window\":\"close\"}\n"
      "{\"tray\":\"settings\"}\n"
      "{\"tray\":\"sync_now\"}\n"
      "{\"bogus\":1}\n"
      "{\"tray\":\"quit\"}\n");
  // Replies and events come in the order they were made; a line that is
  // not understood is answered by the reading thread, at its own time.
  std::vector<std::string> lines, errors;
  std::istringstream out(host.read_stdout());
  // Split by kind because an error may land anywhere between the other lines; within each list the
  // order is fixed.
  for (std::string line; std::getline(out, line);) (line.starts_with("{\"error\"") ? errors : lines).push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"id":1,"ok":false,"value":"Command no_such_command not found"})",
                       R"({"id":"b","ok":false,"value":"Command Login not found"})",
                       R"({"event":"tray-open-settings","payload":null})",
                       R"({"event":"tray-sync-now","payload":null})",
                   }));
  EXPECT_EQ(errors, (std::vector<std::string>{R"({"error":"Unknown request: {\"bogus\":1}"})"}));
  EXPECT_EQ(host.wait(), 0);
  std::string log = host.read_stderr();
  // Closing the window only hides it, so the tray requests after it are still served.
  EXPECT_NE(log.find(std::string(kAppLog) + ": Window hidden to tray"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string(kTrayLog) + ": Quit requested from tray"), std::string::npos) << log;
  // Lies under the XDG_DATA_HOME given above, which shows that the program follows it.
  EXPECT_TRUE(std::filesystem::exists(home_ / "data/tavio/tavio-client"));
}

// No quit is sent: the end of the input alone must end the program with 0, and not before the call
// is answered.
TEST_F(ProgramsTest, HeadlessHostEndsWithTheInput) {
  ChildProcess host(TAVIO_HEADLESS_PROGRAM, sandbox_env());
  host.write_stdin("{\"id\":7,\"cmd\":\"nothing\"}\n");
  host.close_stdin();
  EXPECT_EQ(host.read_stdout(), "{\"id\":7,\"ok\":false,\"value\":\"Command nothing not found\"}\n");
  EXPECT_EQ(host.wait(), 0);
}

}  // namespace
}  // namespace tavio::app
