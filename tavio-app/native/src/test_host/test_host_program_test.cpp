/*
 * Each fixture test starts a fresh host process with a home folder of its own and takes port,
 * origin and token from the first line it prints. Requests then go in over HTTP while control
 * lines go in through stdin, and the results are read from replies, the event stream or stdout.
 * The tests of start arguments do without the fixture, since their process must end before it
 * prints an address.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "json/value.h"
#include "temp_dir.h"

// tavio-test-host driven as the browser tests drive it, over real loopback
// HTTP: its address line, the token and Origin rule, the event stream, and
// the lines it takes and writes.
namespace tavio::app {
namespace {

using tavio::testing::ChildProcess;

// Filled by SetUp from the address line; the origin is kept in the form a browser would send it,
// without a path or final slash.
struct PageAddress {
  std::string origin;  // http://127.0.0.1:PORT
  int port = 0;
  std::string token;
};

class TestHostProgramTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here makes GoogleTest skip the test's body, so tests can rely on page_
  // being complete.
  void SetUp() override {
    host_.emplace(
        TAVIO_TEST_HOST_PROGRAM, std::vector<std::string>{},
        std::vector<std::string>{"HOME=" + home_.path().string(), "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                 "XDG_DATA_HOME=" + (home_ / "data").string(), "NO_COLOR=1"});
    // Waits for the address line, so no test sends a request before the host has announced its
    // port.
    std::optional<std::string> line = host_->next_stdout_line();
    ASSERT_TRUE(line) << host_->read_stderr();
    auto parsed = json::Value::parse(*line);
    ASSERT_TRUE(parsed && parsed->is_object() && parsed->find("url")) << *line;
    std::string url = parsed->find("url")->as_string();
    std::size_t query = url.find("/?token=");
    ASSERT_TRUE(url.starts_with("http://127.0.0.1:") && query != std::string::npos) << url;
    page_.origin = url.substr(0, query);
    page_.port = std::stoi(page_.origin.substr(17));
    page_.token = url.substr(query + 8);
    EXPECT_EQ(page_.token.size(), 32u);
  }

  // Uses a new client for each call. The result is empty when no answer arrived, so callers assert
  // it before looking at status or body.
  httplib::Result call(const std::string& body, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", page_.port);
    client.set_read_timeout(std::chrono::seconds(60));
    return client.Post("/ipc", headers, body, "application/json");
  }

  httplib::Headers good_headers() const { return {{"X-Tavio-Token", page_.token}, {"Origin", page_.origin}}; }

  // Declared before host_, so the process object is destroyed before the folder it works in.
  tavio::testing::TempDir home_;
  std::optional<ChildProcess> host_;
  PageAddress page_;
};

TEST_F(TestHostProgramTest, ServesThePageWithTheBridgeOnlyWithItsToken) {
  httplib::Client client("127.0.0.1", page_.port);
  auto page = client.Get("/?token=" + page_.token);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("__TAVIO_IPC__"), std::string::npos);
  // The bridge has to come before the page's module script, which would otherwise run without it.
  EXPECT_LT(page->body.find("__TAVIO_IPC__"), page->body.find("<script type=\"module\""));
  for (const std::string& target : {std::string("/"), std::string("/?token=0123"), std::string("/index.html")}) {
    auto refused = client.Get(target);
    ASSERT_TRUE(refused) << target;
    EXPECT_EQ(refused->status, 403) << target;
  }
  // Sent without a token as well, yet answered 404 and not 403: a path with no file behind it is
  // reported as missing.
  auto missing = client.Get("/no-such-file.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(TestHostProgramTest, AnswersCallsCarryingTheTokenFromItsOwnOrigin) {
  auto reply = call(R"({"cmd":"get_show_debug_logs","args":{}})", good_headers());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, R"({"ok":true,"value":false})");
  // The request itself is accepted; the refusal comes from the access list and is told in the body
  // with ok set to false.
  auto refused = call(R"({"cmd":"plugin:window|close","args":{}})", good_headers());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->body, R"({"ok":false,"value":"Command plugin:window|close not allowed by ACL"})");
}

struct RefusedCase {
  const char* name;
  // Parameters are made before any host runs, so the real token and origin cannot be written here.
  std::vector<std::pair<std::string, std::string>> headers;  // "TOKEN" and "ORIGIN" stand for the right values
};

class RefusedBridgeRequestTest : public TestHostProgramTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedBridgeRequestTest, IsAnswered403) {
  httplib::Headers headers;
  // Each pair is copied, so putting in the real values leaves the shared parameter as it was.
  for (auto [name, value] : GetParam().headers) {
    if (value == "TOKEN") value = page_.token;
    if (value == "ORIGIN") value = page_.origin;
    headers.emplace(name, value);
  }
  auto reply = call(R"({"cmd":"get_show_debug_logs","args":{}})", headers);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 403);
  // The event stream must apply the same rule as the command route, so the same headers are tried
  // there.
  httplib::Client client("127.0.0.1", page_.port);
  auto events = client.Post("/events", headers, "{}", "application/json");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 403);
}

// Each case spoils one header and leaves the other right, so the 403 can be put down to that
// header. The wrong token has the proper 32 characters, which means that it is refused for its
// value and not its length.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBridgeRequestTest,
    ::testing::Values(RefusedCase{"NoToken", {{"Origin", "ORIGIN"}}},
                      RefusedCase{"WrongToken",
                                  {{"X-Tavio-Token", "00000000000000000000000000000000"}, {"Origin", "ORIGIN"}}},
                      RefusedCase{"NoOrigin", {{"X-Tavio-Token", "TOKEN"}}},
                      RefusedCase{"OtherOrigin", {{"X-Tavio-Token", "TOKEN"}, {"Origin", "http://evil.example"}}},
                      RefusedCase{"OtherPort", {{"X-Tavio-Token", "TOKEN"}, {"Origin", "http://127.0.0.1:1"}}},
                      RefusedCase{"LocalhostName", {{"X-Tavio-Token", "TOKEN"}, {"Origin", "http://localhost"}}}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

TEST_F(TestHostProgramTest, TakesTheHeadlessLinesAndWritesWhatItWouldOpen) {
  std::filesystem::create_directories(home_ / "site");
  host_->write_stdin("{\"pick_folder\":\"" + (home_ / "site").string() + "\"}\n");
  host_->write_stdin("{\"id\":1,\"cmd\":\"get_show_debug_logs\"}\n");
  // Waiting for the reply to id 1 shows that the line before it, which sets the folder, has been
  // handled before the dialog is asked for over HTTP.
  EXPECT_TRUE(host_->wait_for_stdout(R"({"id":1,"ok":true,"value":false})"));
  auto picked = call(
      R"({"cmd":"plugin:dialog|open","args":{"options":{"directory":true,"multiple":false,"title":"Select your site folder"}}})",
      good_headers());
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->body, "{\"ok\":true,\"value\":\"" + (home_ / "site").string() + "\"}");
  // Lines are taken in order: once the call after it is answered, the answer is in place.
  host_->write_stdin("{\"pick_folder\":null}\n");
  host_->write_stdin("{\"id\":2,\"cmd\":\"get_show_debug_logs\"}\n");
  EXPECT_TRUE(host_->wait_for_stdout(R"({"id":2,"ok":true,"value":false})"));
  auto cancelled = call(R"({"cmd":"plugin:dialog|open","args":{"options":{"directory":true}}})", good_headers());
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->body, R"({"ok":true,"value":null})");

  auto opened = call(R"({"cmd":"plugin:shell|open","args":{"path":"https://example.test/docs"}})", good_headers());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->body, R"({"ok":true,"value":null})");
  // The host reports what would have been opened as a line on stdout, so the test needs no browser
  // or file manager.
  EXPECT_TRUE(host_->wait_for_stdout(R"({"opened":"https://example.test/docs"})"));
  auto revealed =
      call("{\"cmd\":\"reveal_folder\",\"args\":{\"path\":\"" + (home_ / "site").string() + "\"}}", good_headers());
  ASSERT_TRUE(revealed);
  EXPECT_EQ(revealed->body, R"({"ok":true,"value":null})");
  EXPECT_TRUE(host_->wait_for_stdout("{\"opened\":\"" + (home_ / "site").string() + "\"}"));

  // The end of stdin is a request to finish, and counts as a normal end.
  host_->close_stdin();
  EXPECT_EQ(host_->wait(), 0);
}

TEST_F(TestHostProgramTest, SendsEventsOfTrayLinesToTheListenersStream) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::string received;
  bool stop = false;
  std::thread stream([&] {
    httplib::Client client("127.0.0.1", page_.port);
    client.set_read_timeout(std::chrono::seconds(120));
    httplib::Request request;
    request.method = "POST";
    request.path = "/events";
    request.headers = good_headers();
    request.body = "{}";
    // Runs on the stream's thread, so the text and the stop flag are shared under the mutex.
    // Returning false makes httplib give up the request, which is the only way this endless read
    // ends.
    request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
      std::lock_guard lock(mutex);
      received.append(data, length);
      arrived.notify_all();
      return !stop;
    };
    client.send(request);
  });
  // Searches everything received so far, so text that came in before the call is found too.
  auto wait_for = [&](const std::string& text) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(60), [&] { return received.find(text) != std::string::npos; });
  };
  // A line starting with a colon is a comment in an event stream. Seeing it means that the stream
  // is open, so an event sent from now on has somewhere to go.
  ASSERT_TRUE(wait_for(": open"));
  auto listening =
      call(R"({"cmd":"plugin:event|listen","args":{"event":"tray-sync-now","target":{"kind":"Any"},"handler":77}})",
           good_headers());
  ASSERT_TRUE(listening);
  EXPECT_EQ(listening->body, R"({"ok":true,"value":1})");
  host_->write_stdin("{\"tray\":\"sync_now\"}\n");
  // The callback is the handler number 77 given to listen, and the id is the 1 that listen
  // answered. The blank line at the end closes the event.
  EXPECT_TRUE(wait_for(R"(data: {"callback":77,"payload":{"event":"tray-sync-now","id":1,"payload":null}})"
                       "\n\n"));
  {
    std::lock_guard lock(mutex);
    // Read only when more data arrives, so setting it does not end the stream by itself.
    stop = true;
  }
  host_->write_stdin("{\"tray\":\"sync_now\"}\n");  // ends the stream's read
  stream.join();
}

TEST_F(TestHostProgramTest, EndsWithZeroOnSigterm) {
  host_->send_signal(SIGTERM);
  EXPECT_EQ(host_->wait(), 0);
}

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
};

// Not built on TestHostProgramTest, whose SetUp would fail without an address line.
class TestHostStartTest : public ::testing::TestWithParam<StartCase> {};

// Arguments it cannot use end it before it serves; an update feed that is
// not https is refused like the program's own.
TEST_P(TestHostStartTest, EndsWithoutServing) {
  tavio::testing::TempDir home;
  ChildProcess host(TAVIO_TEST_HOST_PROGRAM, GetParam().args,
                    {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                     "XDG_DATA_HOME=" + (home / "data").string(), "NO_COLOR=1"});
  EXPECT_EQ(host.wait(), GetParam().exit_code);
  // Empty output means that the address line was never printed.
  EXPECT_EQ(host.read_stdout(), "");
}

// Arguments that cannot be used give 2; a feed that is not https gets as far as building the
// context and gives 101. "80a" starts with a valid number, so the whole text has to be checked,
// and 65536 is one more than the highest port, 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestHostStartTest,
    ::testing::Values(StartCase{"PortNotANumber", {"--port", "80a"}, 2},
                      StartCase{"PortTooLarge", {"--port", "65536"}, 2},
                      StartCase{"UnknownFlag", {"--verbose", "1"}, 2},
                      StartCase{"FlagWithoutValue", {"--update-feed"}, 2},
                      StartCase{"PlainHttpFeed", {"--update-feed", "http://127.0.0.1:9/update.json"}, 101}),
    [](const ::testing::TestParamInfo<StartCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tavio::app
