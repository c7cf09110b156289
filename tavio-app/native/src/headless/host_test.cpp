#include "headless/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/dispatcher.h"
#include "core/reply.h"
#include "shell_thread.h"
#include "tray/tray.h"

namespace tavio::app {
namespace {

using namespace std::chrono_literals;

class Lines {
 public:
  void add(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  bool wait_for_count(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return lines_.size() >= count; });
  }
  std::vector<std::string> sorted() {
    std::lock_guard lock(mutex_);
    auto copy = lines_;
    std::sort(copy.begin(), copy.end());
    return copy;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class HostTest : public ::testing::Test {
 protected:
  HostTest() {
    shell_.set_command_handler([this](Invocation& invocation) { return dispatcher_.dispatch(invocation); });
    shell_.set_setup_hook([](Shell& shell) { return create_tray(shell); });
    loop_.emplace(shell_);
  }

  Lines lines_;
  WorkerPool pool_;
  Dispatcher dispatcher_{{{"echo",
                           [](const CommandCall& c) {
                             auto text = c.args().string("text");
                             if (!text) return reject(text.error());
                             return Reply{true, to_json_reply(*text)};
                           }}},
                         nullptr,
                         pool_};
  HeadlessShell shell_{[this](const std::string& line) { lines_.add(line); }};
  HeadlessHost host_{shell_, [this](const std::string& line) { lines_.add(line); }};
  std::optional<tavio::testing::ShellThread> loop_;
};

TEST_F(HostTest, AnswersEachCallWithItsId) {
  host_.handle_line(R"({"id":1,"cmd":"echo","args":{"text":"hi"}})");
  host_.handle_line(R"({"id":"two","cmd":"echo"})");
  host_.handle_line(R"({"id":3,"cmd":"Echo","args":{}})");
  host_.handle_line(R"({"cmd":"echo","args":{"text":"no id"}})");
  ASSERT_TRUE(lines_.wait_for_count(4));
  EXPECT_EQ(lines_.sorted(),
            (std::vector<std::string>{
                R"({"id":"two","ok":false,"value":"invalid args `text` for command `echo`: command echo missing required key text"})",
                R"({"id":1,"ok":true,"value":"hi"})",
                R"({"id":3,"ok":false,"value":"Command Echo not found"})",
                R"({"id":null,"ok":true,"value":"no id"})",
            }));
}

TEST_F(HostTest, TrayAndWindowInputsAndBadLines) {
  host_.handle_line(R"({"window":"close"})");
  host_.handle_line(R"({"tray":"sync_now"})");
  host_.handle_line(R"({"tray_icon":"click"})");
  host_.handle_line("not json");
  host_.handle_line(R"({"tray_icon":"wave"})");
  host_.handle_line("");
  ASSERT_TRUE(loop_->settle());
  ASSERT_TRUE(lines_.wait_for_count(3));
  auto lines = lines_.sorted();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], R"({"error":"Unknown request: {\"tray_icon\":\"wave\"}"})");
  EXPECT_TRUE(lines[1].starts_with(R"({"error":")")) << lines[1];
  EXPECT_EQ(lines[2], R"({"event":"tray-sync-now","payload":null})");
  auto calls = shell_.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "open_tray_menu"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "destroy main"), calls.end());  // no close handler here
}

TEST_F(HostTest, EndOfInputExitsWithZeroOnceCallsAreAnswered) {
  host_.handle_line(R"({"id":1,"cmd":"echo","args":{"text":"last"}})");
  host_.finish_input();
  auto result = loop_->finish();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->value(), 0);
  EXPECT_EQ(lines_.sorted(), (std::vector<std::string>{R"({"id":1,"ok":true,"value":"last"})"}));
}

}  // namespace
}  // namespace tavio::app
