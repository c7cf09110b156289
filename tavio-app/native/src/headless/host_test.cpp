/*
 * Drives a `HeadlessHost` with request lines and checks the lines that come back. The shell runs
 * on a thread of its own while the test thread feeds the host, so both write into one `Lines`
 * collector, from which a test waits for a number of lines and then compares them sorted. Two
 * tests go to the end of the input instead, where the finished loop shows that every answer is
 * out. One further test looks at the shell's call record without running the shell.
 */
#include "headless/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <sstream>

#include "base/mutex.h"
#include "core/dispatcher.h"
#include "core/reply.h"
#include "shell_thread.h"
#include "test_bridge.h"
#include "tray/tray.h"

namespace tavio::app {
namespace {

using namespace std::chrono_literals;

// Collects output from several threads. Their order between threads is not fixed, so it hands the
// lines out sorted.
class Lines {
 public:
  void add(const std::string& line) {
    MutexLock lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  bool wait_for_count(size_t count) {
    // One deadline for the whole wait: a wake-up for a line that is not yet enough does not start
    // the 10 seconds anew. More lines than `count` also answer true, so the tests compare the full
    // list afterwards.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    MutexLock lock(mutex_);
    while (lines_.size() < count && std::chrono::steady_clock::now() < deadline) lock.wait_until(changed_, deadline);
    return lines_.size() >= count;
  }
  std::vector<std::string> sorted() {
    MutexLock lock(mutex_);
    auto copy = lines_;
    std::sort(copy.begin(), copy.end());
    return copy;
  }

 private:
  Mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_ GUARDED_BY(mutex_);
};

// A host and a running shell with two commands: `echo` returns its text or rejects the call when
// there is none, and `hold` gives no reply until the test sets `release_`. Events and replies both
// end up in `lines_`, which is declared first and so outlives everything that writes to it.
class HostTest : public ::testing::Test {
 protected:
  HostTest() {
    shell_.set_setup_hook([](Shell& shell) { return create_tray(shell); });
    loop_.emplace(shell_, tavio::testing::make_bridge(shell_, pool_, [this](Invocation& invocation) {
                    return dispatcher_.dispatch(invocation);
                  }));
  }

  Lines lines_;
  WorkerPool pool_;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  Dispatcher dispatcher_{{{"echo",
                           [](const CommandCall& c) {
                             auto text = c.args().string("text");
                             if (!text) return reject(text.error());
                             return Reply{true, to_json_reply(*text)};
                           }},
                          {"hold",
                           [this](const CommandCall&) {
                             released_.wait();
                             return Reply{true, "null"};
                           }}},
                         nullptr,
                         pool_};
  HeadlessShell shell_{[this](const std::string& line) { lines_.add(line); }, CallRecord::Kept};
  HeadlessHost host_{shell_, [this](const std::string& line) { lines_.add(line); }};
  // Filled in the constructor's body, after the setup hook is set. Declared last, it is destroyed
  // first, while the shell, the dispatcher and the pool still exist.
  std::optional<tavio::testing::ShellThread> loop_;
};

// Covers a number, a string and a missing id, and shows that command names are case-sensitive. In
// the sorted list the quote of `"two"` comes before the digits, and those before `null`.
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
  // An empty line gets no answer at all, hence three lines for six inputs: two errors and one
  // event.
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

// The reply of a call may come after its host is gone; it is still written.
TEST_F(HostTest, AReplyAfterTheHostIsGoneIsStillWritten) {
  // `hold` cannot reply before `release_` is set, so the host is certain to be gone when the reply
  // is written. The callback then works only with the `Replies` it shares.
  auto host = std::make_unique<HeadlessHost>(shell_, [this](const std::string& line) { lines_.add(line); });
  host->handle_line(R"({"id":7,"cmd":"hold"})");
  host.reset();
  release_.set_value();
  ASSERT_TRUE(lines_.wait_for_count(1));
  EXPECT_EQ(lines_.sorted(), (std::vector<std::string>{R"({"id":7,"ok":true,"value":null})"}));
}

// Ids come back as they were written, also where no 64-bit number holds them.
TEST_F(HostTest, EchoesEachIdExactlyAsSent) {
  const std::vector<std::string> ids = {"18446744073709551616", "-9223372036854775809", "123456789012345678901234567890",
                                        "1.50", "1e2", R"("\u0041b")", R"({"a": [1, 2]})", "0"};
  for (const std::string& id : ids) host_.handle_line(R"({"cmd":"echo","args":{"text":"x"},"id": )" + id + " }");
  ASSERT_TRUE(lines_.wait_for_count(ids.size()));
  std::vector<std::string> expected;
  for (const std::string& id : ids) expected.push_back(R"({"id":)" + id + R"(,"ok":true,"value":"x"})");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines_.sorted(), expected);
}

TEST_F(HostTest, AnUnknownTrayItemIsAnsweredWithAnError) {
  host_.handle_line(R"({"tray":"frobnicate"})");
  host_.handle_line(R"({"tray":"sync_now"})");
  ASSERT_TRUE(loop_->settle());
  ASSERT_TRUE(lines_.wait_for_count(2));
  EXPECT_EQ(lines_.sorted(), (std::vector<std::string>{R"({"error":"Unknown request: {\"tray\":\"frobnicate\"}"})",
                                                       R"({"event":"tray-sync-now","payload":null})"}));
}

// An error quotes only the start of a bad line, cut between two characters.
TEST_F(HostTest, AnErrorQuotesOnlyAShortPrefixOfTheLine) {
  // `{"bogus":"` takes 10 bytes and the letters 67, so the first two-byte é fills bytes 78 and 79.
  // The second would need bytes 80 and 81; the limit of 80 falls inside it, so it is dropped whole
  // and the ellipsis follows.
  const std::string line = R"({"bogus":")" + std::string(67, 'a') + "\u00e9\u00e9" + std::string(1 << 20, 'b') + "\"}";
  host_.handle_line(line);
  ASSERT_TRUE(lines_.wait_for_count(1));
  EXPECT_EQ(lines_.sorted(), (std::vector<std::string>{R"({"error":"Unknown request: {\"bogus\":\")" +
                                                       std::string(67, 'a') + "\u00e9\u2026\"}"}));
}

TEST_F(HostTest, ALineOverTheCapIsRefusedAndTheNextOneStillRuns) {
  // Only spaces, yet refused: the length is checked before `handle_line` gets to pass over blank
  // lines.
  std::string input = std::string(kMaxInputLineBytes + 1, ' ') + "\n";
  const std::string tray = R"({"tray":"sync_now"})";
  input += std::string(kMaxInputLineBytes - tray.size(), ' ') + tray + "\n";  // exactly at the cap
  input += R"({"id":1,"cmd":"echo","args":{"text":"after"}})";  // no newline at the end
  std::istringstream in(std::move(input));
  // Returns only after the echo is answered. The tray event was queued ahead of the exit, so all
  // three lines are there once the loop has finished, with no wait for a count.
  host_.read_input(in);
  auto result = loop_->finish();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(lines_.sorted(), (std::vector<std::string>{R"({"error":"Input line is longer than 16 MiB"})",
                                                       R"({"event":"tray-sync-now","payload":null})",
                                                       R"({"id":1,"ok":true,"value":"after"})"}));
}

// The shell of the programs keeps no record: it would grow with every call.
TEST(HeadlessShellRecord, IsKeptOnlyWhereAsked) {
  // Neither shell is run or given a page output; `open` and `emit` must succeed even so.
  HeadlessShell quiet;
  HeadlessShell recording({}, CallRecord::Kept);
  for (HeadlessShell* shell : {&quiet, &recording}) {
    ASSERT_TRUE(shell->open("https://example.com"));
    ASSERT_TRUE(shell->emit("tray-sync-now", "null"));
  }
  EXPECT_TRUE(quiet.calls().empty());
  EXPECT_EQ(recording.calls(), (std::vector<std::string>{"open https://example.com", "emit tray-sync-now null"}));
}

// A program's own request is offered only what the protocol does not take,
// and refused like any unknown line where the program declines it.
TEST_F(HostTest, OffersTheProgramsOwnRequestsBeforeRefusingThem) {
  std::vector<std::string> taken;
  HeadlessHost host(shell_, [this](const std::string& line) { lines_.add(line); },
                    [&taken](const json::Value& request) {
                      // Runs inside `handle_line` on the test's thread, so `taken` needs no lock.
                      const json::Value* mine = request.find("mine");
                      if (mine == nullptr || !mine->is_string()) return false;
                      taken.push_back(mine->as_string());
                      return true;
                    });
  host.handle_line(R"({"mine":"a"})");
  host.handle_line(R"({"mine":1})");
  // The tray request wins although "mine" is present too, which is why "b" is missing from
  // `taken`.
  host.handle_line(R"({"tray":"sync_now","mine":"b"})");
  ASSERT_TRUE(loop_->settle());
  ASSERT_TRUE(lines_.wait_for_count(2));
  EXPECT_EQ(taken, std::vector<std::string>{"a"});
  EXPECT_EQ(lines_.sorted(), (std::vector<std::string>{R"({"error":"Unknown request: {\"mine\":1}"})",
                                                       R"({"event":"tray-sync-now","payload":null})"}));
}

// Nothing waits for the line here: `finish_input` itself holds back the exit until the reply is
// written.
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
