/*
 * Starts the real host program as a child process, reads the page's address from its first output
 * line and loads the page once to get a secret. The tests then send calls to /ipc and /events over
 * HTTP, and use standard input, output and signals for the rest. The address, token and secret sit
 * in page_, from which the request headers are built, so start has to succeed before any call. Raw
 * sockets stand in where a request must be malformed, slow or cut short. The update tests run a
 * copy of the program against a feed served from the test process.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <regex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "child_process.h"
#include "json/value.h"
#include "self_update_test_support.h"
#include "temp_dir.h"
#include "updater/feed.h"

// tavio-test-host driven as the browser tests drive it, over real loopback
// HTTP: its address line, the token and Origin rule, the event stream, and
// the lines it takes and writes.
namespace tavio::app {
namespace {

using tavio::testing::ChildProcess;

// Two credentials that do different work: token opens the page, while secret goes into
// X-Tavio-Token for /ipc and /events. RefusedBridgeRequestTest checks that the first does not pass
// for the second.
struct PageAddress {
  std::string origin;  // http://127.0.0.1:PORT
  int port = 0;
  std::string token;   // of the address
  std::string secret;  // of one page served at it
};

// The secret that the bridge script of a served page holds.
std::string page_secret(const std::string& page) {
  std::smatch found;
  // A page without that line gives an empty string, which the callers' check for 32 characters
  // then reports.
  if (!std::regex_search(page, found, std::regex(R"re(const token = "([0-9a-f]+)";)re"))) return "";
  return found[1].str();
}

class TestHostProgramTest : public ::testing::Test {
 protected:
  // A fatal failure inside start makes googletest skip the test body, so tests can use page_ and
  // host_ without checking them again.
  void SetUp() override { start(TAVIO_TEST_HOST_PROGRAM, {}); }

  // Launches the program and fills page_ from what it writes and serves. TestHostUpdateTest calls
  // it later, from offer, with its own program and arguments.
  void start(const std::string& program, const std::vector<std::string>& args) {
    // Home, config and data directories all point into the test's temporary directory, so that no
    // state passes from one test to another through them.
    host_.emplace(
        program, args,
        std::vector<std::string>{"HOME=" + home_.path().string(), "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                 "XDG_DATA_HOME=" + (home_ / "data").string(), "NO_COLOR=1"});
    // The host writes this line after its server has started listening, so the requests below need
    // no retries. Without --port it asks for port 0 and gets a free one, which lets several tests
    // run side by side.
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
    httplib::Client client("127.0.0.1", page_.port);
    // Sent without Sec-Fetch-Dest, which the server accepts; only a value other than "document" is
    // refused. The load adds a secret to the server's list, and that secret is the one
    // good_headers sends.
    auto page = client.Get("/?token=" + page_.token);
    ASSERT_TRUE(page);
    page_.secret = page_secret(page->body);
    ASSERT_EQ(page_.secret.size(), 32u) << page->body.substr(0, 400);
  }

  // Posts one bridge call on a connection of its own. The server holds its answer until the
  // command has replied, hence the long read timeout. A transport failure gives an empty result,
  // so tests assert the reply before they read its status or body.
  httplib::Result call(const std::string& body, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", page_.port);
    client.set_read_timeout(std::chrono::seconds(60));
    return client.Post("/ipc", headers, body, "application/json");
  }

  // The server wants both: a secret it has handed out with a page, and an Origin equal to its own
  // address character for character. Built anew at each use, because page_ is filled only by
  // start.
  httplib::Headers good_headers() const { return {{"X-Tavio-Token", page_.secret}, {"Origin", page_.origin}}; }

  // Declared before host_, so it is destroyed after it: the directory outlives the ChildProcess
  // that works in it.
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
  // The bridge has to be defined before the page's own module script, so its place in the text
  // matters as well as its presence.
  EXPECT_LT(page->body.find("__TAVIO_IPC__"), page->body.find("<script type=\"module\""));
  // No token, a wrong one, and the route's second path without one. "0123" already fails on its
  // length, 4 characters against 32.
  for (const std::string& target : {std::string("/"), std::string("/?token=0123"), std::string("/index.html")}) {
    auto refused = client.Get(target);
    ASSERT_TRUE(refused) << target;
    EXPECT_EQ(refused->status, 403) << target;
  }
  // Assets other than the page need no token, so an unknown one is a plain 404 and not a 403.
  auto missing = client.Get("/no-such-file.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// The page is what holds a secret: it goes to a top-level document of a
// browser only, with the pages' policy, and into no cache; each page load
// gets a secret of its own, and the script element holding it removes itself.
TEST_F(TestHostProgramTest, ServesThePageWithItsOwnSecretAndPolicyToADocumentOnly) {
  httplib::Client client("127.0.0.1", page_.port);
  auto page = client.Get("/?token=" + page_.token, {{"Sec-Fetch-Dest", "document"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  std::string secret = page_secret(page->body);
  EXPECT_EQ(secret.size(), 32u);
  // start has loaded the page once already, so this second load must bring a different secret. It
  // must also differ from the address's token, which frames of the page can read.
  EXPECT_NE(secret, page_.secret);
  EXPECT_NE(secret, page_.token);
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
  std::string policy = page->get_header_value("Content-Security-Policy");
  std::smatch nonce;
  // The nonce is made per page load, so it is read from the script tag and then looked for in the
  // policy. If the two differed, the browser would refuse to run the inline bridge script.
  ASSERT_TRUE(std::regex_search(page->body, nonce, std::regex(R"re(<script nonce="([0-9a-f]+)">)re")));
  EXPECT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos) << policy;
  EXPECT_NE(policy.find("'nonce-" + nonce[1].str() + "'"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
  EXPECT_NE(page->body.find("document.currentScript.remove()"), std::string::npos);
  // The token is right in each of these; the destination alone causes the refusal.
  for (const char* destination : {"iframe", "empty", "script"}) {
    auto refused = client.Get("/?token=" + page_.token, {{"Sec-Fetch-Dest", destination}});
    ASSERT_TRUE(refused) << destination;
    EXPECT_EQ(refused->status, 403) << destination;
  }
}

TEST_F(TestHostProgramTest, AnswersCallsCarryingTheTokenFromItsOwnOrigin) {
  auto reply = call(R"({"cmd":"get_show_debug_logs","args":{}})", good_headers());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, R"({"ok":true,"value":false})");
  // The secret and origin are good here, so the request gets past the server and the refusal comes
  // from the application, as ok:false in the body. Requests the server itself turns away get a 403
  // instead.
  auto refused = call(R"({"cmd":"plugin:window|close","args":{}})", good_headers());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->body, R"({"ok":false,"value":"Command plugin:window|close not allowed by ACL"})");
}

// The page's bridge marks a call that another frame's script made through
// it: the application refuses it, runs nothing and says so.
TEST_F(TestHostProgramTest, RefusesACallThePageMarksAsMadeByAnotherFrame) {
  std::filesystem::create_directories(home_ / "site");
  // Gives the folder picker an answer in advance, so that a dialog call that did run would return
  // this path and not the refusal. The command line after it serves as a marker: lines are taken
  // in order, so its reply shows that the folder is set.
  host_->write_stdin("{\"pick_folder\":\"" + (home_ / "site").string() + "\"}\n");
  host_->write_stdin("{\"id\":1,\"cmd\":\"get_show_debug_logs\"}\n");
  ASSERT_TRUE(host_->wait_for_stdout(R"({"id":1,"ok":true,"value":false})"));
  auto refused = call(R"({"cmd":"plugin:dialog|open","foreign":true})", good_headers());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->body, R"({"ok":false,"value":"Command plugin:dialog|open not allowed by ACL"})");
  // The refusal is also logged, so the test looks for a warning that names the command.
  EXPECT_TRUE(host_->wait_for_stderr_line({"WARN app_lib::shell: ", "plugin:dialog|open"}, 60))
      << host_->read_stderr();
  // The same command with foreign set to false counts as the page's own and gets the folder. This
  // shows that the mark caused the refusal above, not the command.
  auto own = call(R"({"cmd":"plugin:dialog|open","args":{"options":{"directory":true}},"foreign":false})", good_headers());
  ASSERT_TRUE(own);
  EXPECT_EQ(own->body, "{\"ok\":true,\"value\":\"" + (home_ / "site").string() + "\"}");
}

TEST_F(TestHostProgramTest, AnswersACallThatIsNotACommandWith400) {
  // One body for each way to fail the handler's check: no JSON, JSON that is not an object, no
  // cmd, a cmd that is not a string, and args that are not an object.
  for (const std::string body :
       {"not json", "[]", R"({"args":{}})", R"({"cmd":7})", R"({"cmd":"get_show_debug_logs","args":[]})"}) {
    auto reply = call(body, good_headers());
    ASSERT_TRUE(reply) << body;
    EXPECT_EQ(reply->status, 400) << body;
  }
  // Leaving args out is allowed, unlike giving them the wrong type: the handler puts an empty
  // object in their place.
  auto reply = call(R"({"cmd":"get_show_debug_logs"})", good_headers());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, R"({"ok":true,"value":false})");
}

// Placeholders are needed because the cases are made when the tests are registered, before a host
// has run and chosen its port and secrets.
struct RefusedCase {
  const char* name;
  // "SECRET", "TOKEN" and "ORIGIN" stand for a page's secret, the address's token and the page's origin.
  std::vector<std::pair<std::string, std::string>> headers;
};

class RefusedBridgeRequestTest : public TestHostProgramTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedBridgeRequestTest, IsAnswered403) {
  httplib::Headers headers;
  // The pair is taken by value, so the real values replace the placeholders in a copy and the
  // shared test parameter stays as it is.
  for (auto [name, value] : GetParam().headers) {
    if (value == "SECRET") value = page_.secret;
    if (value == "TOKEN") value = page_.token;
    if (value == "ORIGIN") value = page_.origin;
    headers.emplace(name, value);
  }
  auto reply = call(R"({"cmd":"get_show_debug_logs","args":{}})", headers);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 403);
  httplib::Client client("127.0.0.1", page_.port);
  // /ipc and /events share one admission check in the pre-routing handler, so the same headers
  // must fail on both.
  auto events = client.Post("/events", headers, "{}", "application/json");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 403);
}

// Each case breaks one of the two requirements and keeps the other intact, apart from those that
// leave a header out. Origins are compared as whole strings, so the right address with another
// port is as foreign as another host.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBridgeRequestTest,
    ::testing::Values(RefusedCase{"NoToken", {{"Origin", "ORIGIN"}}},
                      RefusedCase{"WrongToken",
                                  {{"X-Tavio-Token", "00000000000000000000000000000000"}, {"Origin", "ORIGIN"}}},
                      // Any frame of the page can read the address, and with it this token.
                      RefusedCase{"AddressToken", {{"X-Tavio-Token", "TOKEN"}, {"Origin", "ORIGIN"}}},
                      RefusedCase{"NoOrigin", {{"X-Tavio-Token", "SECRET"}}},
                      RefusedCase{"OtherOrigin", {{"X-Tavio-Token", "SECRET"}, {"Origin", "http://evil.example"}}},
                      RefusedCase{"OtherPort", {{"X-Tavio-Token", "SECRET"}, {"Origin", "http://127.0.0.1:1"}}},
                      RefusedCase{"LocalhostName", {{"X-Tavio-Token", "SECRET"}, {"Origin", "http://localhost"}}}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

// A client of the host's port that writes raw bytes, as an attacker would.
class RawClient {
 public:
  // A constructor cannot use googletest's ASSERT macros, so the outcome is kept for connected(). A
  // successful connect means that the kernel has completed the handshake; the host need not have
  // accepted the connection yet.
  explicit RawClient(int port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  bool connected() const { return connected_; }
  // MSG_NOSIGNAL turns a write to a connection that the host has cut into a false result;
  // otherwise SIGPIPE would end the whole test program. The trickling test keeps writing after
  // such cuts. A partial write counts as a failure too.
  bool send(std::string_view bytes) {
    return ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // True when the host has written something or closed.
  bool answered() const {
    pollfd entry{socket_.get(), POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
  }
  // Everything the host writes until it closes, waiting at most `ceiling`.
  std::string answer(std::chrono::seconds ceiling = std::chrono::seconds(60)) {
    // One deadline covers the whole answer. Each poll gets only the time that is left, so a host
    // that sends a byte now and then cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    std::string text;
    char buffer[4096];
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd entry{socket_.get(), POLLIN, 0};
      // A timeout leaves its mark after whatever has arrived. A host that stayed silent thus shows
      // up as "<no end>" in a failed comparison, distinct from one that closed without a word,
      // which gives an empty string.
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return text + "<no end>";
      ssize_t count = ::recv(socket_.get(), buffer, sizeof buffer, 0);
      // Zero is the host's orderly close and a negative count an error such as a reset; both end
      // the answer with the text received so far.
      if (count <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(count));
    }
  }

 private:
  UniqueFd socket_;
  bool connected_ = false;
};

// Text without a line break comes back whole, because find then gives npos; "<no end>" therefore
// stays visible in a failure message.
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

struct RawRequestCase {
  const char* name;
  // "HOST", "TOKEN", "SECRET" and "ORIGIN" stand for the right values.
  std::string head;
  std::string status_line;
};

// googletest finds this overload through the argument's namespace and prints the case's name
// instead of the bytes of the struct.
void PrintTo(const RawRequestCase& c, std::ostream* out) { *out << c.name; }

class RawRequestTest : public TestHostProgramTest, public ::testing::WithParamInterface<RawRequestCase> {};

// Each is answered from its head alone: no body is sent, and the host does
// not wait for one.
TEST_P(RawRequestTest, IsAnsweredFromItsHead) {
  std::string head = GetParam().head;
  for (auto [placeholder, value] : {std::pair<std::string, std::string>{"HOST", "127.0.0.1:" + std::to_string(page_.port)},
                                    {"TOKEN", page_.token},
                                    {"SECRET", page_.secret},
                                    {"ORIGIN", page_.origin}}) {
    // The search resumes at the start of the inserted value, so a value must not contain its own
    // placeholder or the loop would not end. Matching is case-sensitive: "HOST" is replaced while
    // the header name "Host" stays, and likewise for "Origin" and "X-Tavio-Token".
    for (std::size_t at = head.find(placeholder); at != std::string::npos; at = head.find(placeholder, at)) {
      head.replace(at, placeholder.size(), value);
    }
  }
  RawClient client(page_.port);
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.send(head));
  // The head may announce a body, but none follows. The expected status can arrive only if the
  // host decides without reading one.
  EXPECT_EQ(status_line(client.answer()), GetParam().status_line);
}

// 1073741824 bytes, sixteen times the server's body limit of 64 MiB.
const std::string kGiB = std::to_string(std::uint64_t{1} << 30);

// Where a request breaks several rules, the expected status fixes the order of the checks: Host
// first, then secret and origin, then the announced length, then the page's token. So a huge call
// without a secret gets 403 and not 413, while a huge request for /index.html gets 413 although it
// has no token either. The last case pads its head to over 80 KiB, against a limit of 64 KiB.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawRequestTest,
    ::testing::Values(
        RawRequestCase{"HugeBodyOfAGoodCall",
                       "POST /ipc HTTP/1.1\r\nHost: HOST\r\nX-Tavio-Token: SECRET\r\nOrigin: ORIGIN\r\n"
                       "Content-Type: application/json\r\nContent-Length: " + kGiB + "\r\n\r\n",
                       "HTTP/1.1 413 Payload Too Large"},
        RawRequestCase{"HugeBodyWithoutTheToken",
                       "POST /ipc HTTP/1.1\r\nHost: HOST\r\nOrigin: ORIGIN\r\nContent-Length: " + kGiB +
                           "\r\n\r\n",
                       "HTTP/1.1 403 Forbidden"},
        RawRequestCase{"HugeBodyOfAnEventStream",
                       "POST /events HTTP/1.1\r\nHost: HOST\r\nX-Tavio-Token: SECRET\r\nOrigin: ORIGIN\r\n"
                       "Content-Length: " + kGiB + "\r\n\r\n",
                       "HTTP/1.1 413 Payload Too Large"},
        RawRequestCase{"HugeBodyOfAPageRequest", "GET /index.html HTTP/1.1\r\nHost: HOST\r\nContent-Length: " + kGiB +
                                                     "\r\n\r\n",
                       "HTTP/1.1 413 Payload Too Large"},
        RawRequestCase{"PageForAnotherHostName", "GET /?token=TOKEN HTTP/1.1\r\nHost: rebound.example:80\r\n\r\n",
                       "HTTP/1.1 403 Forbidden"},
        RawRequestCase{"CallForAnotherHostName",
                       "POST /ipc HTTP/1.1\r\nHost: localhost\r\nX-Tavio-Token: SECRET\r\nOrigin: ORIGIN\r\n"
                       "Content-Length: 2\r\n\r\n",
                       "HTTP/1.1 403 Forbidden"},
        RawRequestCase{"PageForAnotherPort", "GET /?token=TOKEN HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n",
                       "HTTP/1.1 403 Forbidden"},
        RawRequestCase{"PageWithoutAHost", "GET /?token=TOKEN HTTP/1.1\r\n\r\n", "HTTP/1.1 403 Forbidden"},
        RawRequestCase{"PageWithTwoHosts", "GET /?token=TOKEN HTTP/1.1\r\nHost: HOST\r\nHost: rebound.example\r\n\r\n",
                       "HTTP/1.1 403 Forbidden"},
        RawRequestCase{"HeadOverItsLimit",
                       "GET / HTTP/1.1\r\nHost: HOST\r\nX-Padding: " + std::string(std::size_t{80} << 10, 'p') +
                           "\r\n\r\n",
                       "HTTP/1.1 431 Request Header Fields Too Large"}),
    [](const ::testing::TestParamInfo<RawRequestCase>& p) { return std::string(p.param.name); });

// Connections that send their head a byte at a time hold no thread that a
// good call needs, and each is cut once its head is overdue.
TEST_F(TestHostProgramTest, AnswersAGoodCallWhileFortyConnectionsTrickleTheirHeads) {
  constexpr int kTricklers = 40;
  // Declared before the thread that writes to them, so that the thread is joined before the
  // clients are destroyed.
  std::vector<std::unique_ptr<RawClient>> tricklers;
  for (int i = 0; i < kTricklers; ++i) {
    tricklers.push_back(std::make_unique<RawClient>(page_.port));
    ASSERT_TRUE(tricklers.back()->connected());
  }
  // Stopped and joined when it goes out of scope, also on a failed assertion.
  std::jthread trickle([&](std::stop_token stop) {
    // At one byte per 100 ms the padding alone takes about 410 seconds, and the blank line that
    // would end the head is missing. Only the host's two-second head timeout can therefore end
    // these connections.
    const std::string head = "POST /ipc HTTP/1.1\r\nX-Padding: " + std::string(4096, 'p');
    for (std::size_t at = 0; !stop.stop_requested() && at < head.size(); ++at) {
      // The results are ignored on purpose: once the host has cut a connection, its sends fail
      // while the others go on.
      for (auto& client : tricklers) client->send(head.substr(at, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  auto reply = call(R"({"cmd":"get_show_debug_logs","args":{}})", good_headers());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, R"({"ok":true,"value":false})");

  // 408 shows that the time allowed covers the whole head. A limit on the gap between bytes would
  // not cut these clients, as each keeps sending.
  for (auto& client : tricklers) EXPECT_EQ(status_line(client->answer()), "HTTP/1.1 408 Request Timeout");
}

// Idle connections, which need no secret, hold no slot that a page's own
// call needs, and each is cut once its head is two seconds overdue.
TEST_F(TestHostProgramTest, AnswersAGoodCallWhileSeventyConnectionsSitIdle) {
  // More than the 64 connections the server may have in service, yet well under the 256 that may
  // wait for their heads. If idle connections took up service slots, none would be left for the
  // call below.
  constexpr int kIdle = 70;
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<RawClient>(page_.port));
    ASSERT_TRUE(idle.back()->connected());
  }
  // A connection that sends its head at once but without a secret waits for
  // its answer beside them, and gets it.
  RawClient asset(page_.port);
  // A complete head that carries neither secret nor token. The 403 expected below is the page
  // route's usual refusal, which shows that the request was served and not dropped.
  ASSERT_TRUE(asset.send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(page_.port) + "\r\n\r\n"));

  auto reply = call(R"({"cmd":"get_show_debug_logs","args":{}})", good_headers());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, R"({"ok":true,"value":false})");
  EXPECT_EQ(status_line(asset.answer()), "HTTP/1.1 403 Forbidden");

  // Five seconds against a head timeout of two: a cut that came much too late would fail here,
  // where the default ceiling of 60 would let it pass.
  for (auto& client : idle) EXPECT_EQ(status_line(client->answer(std::chrono::seconds(5))), "HTTP/1.1 408 Request Timeout");
}

TEST_F(TestHostProgramTest, TakesTheHeadlessLinesAndWritesWhatItWouldOpen) {
  std::filesystem::create_directories(home_ / "site");
  host_->write_stdin("{\"pick_folder\":\"" + (home_ / "site").string() + "\"}\n");
  host_->write_stdin("{\"id\":1,\"cmd\":\"get_show_debug_logs\"}\n");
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

  // The host does not launch anything for this: LoopbackShell::open writes the target to standard
  // output, where the test can read it. Revealing a folder below ends in the same kind of line.
  auto opened = call(R"({"cmd":"plugin:shell|open","args":{"path":"https://example.test/docs"}})", good_headers());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->body, R"({"ok":true,"value":null})");
  EXPECT_TRUE(host_->wait_for_stdout(R"({"opened":"https://example.test/docs"})"));
  auto revealed =
      call("{\"cmd\":\"reveal_folder\",\"args\":{\"path\":\"" + (home_ / "site").string() + "\"}}", good_headers());
  ASSERT_TRUE(revealed);
  EXPECT_EQ(revealed->body, R"({"ok":true,"value":null})");
  EXPECT_TRUE(host_->wait_for_stdout("{\"opened\":\"" + (home_ / "site").string() + "\"}"));

  // The end of standard input is a normal way to stop the host, hence exit code 0.
  host_->close_stdin();
  EXPECT_EQ(host_->wait(), 0);
}

TEST_F(TestHostProgramTest, RefusesAnInputLineOverTheCapAndTakesTheNextOne) {
  // 16 MiB of spaces and one more make 16777217 bytes before the line break, one over the cap.
  host_->write_stdin(std::string(std::size_t{16} << 20, ' ') + " \n");
  host_->write_stdin("{\"id\":1,\"cmd\":\"get_show_debug_logs\"}\n");
  // Both lines are sought as one text, so the error must come first and the reply right after it.
  // The reply shows that reading resumed at the next line and did not stop at the long one.
  EXPECT_TRUE(host_->wait_for_stdout("{\"error\":\"Input line is longer than 16 MiB\"}\n"
                                     "{\"id\":1,\"ok\":true,\"value\":false}\n"));
}

TEST_F(TestHostProgramTest, SendsEventsOfTrayLinesToTheListenersStream) {
  // Guards received and stop, which the stream's thread and the test's own thread share.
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
    // Runs on the stream's thread for each piece that arrives. Returning false makes httplib
    // abandon the request, which is the way this otherwise endless answer is ended.
    request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
      std::lock_guard lock(mutex);
      received.append(data, length);
      arrived.notify_all();
      return !stop;
    };
    client.send(request);
  });
  auto wait_for = [&](const std::string& text) {
    std::unique_lock lock(mutex);
    // Searches all the text received so far, since an event may arrive split over several pieces.
    // Gives false if the text has not come within 60 seconds.
    return arrived.wait_for(lock, std::chrono::seconds(60), [&] { return received.find(text) != std::string::npos; });
  };
  // The server puts the stream on its list before this first comment can be sent, so seeing it
  // means that later callbacks will reach this stream. An event sent earlier would be lost, as
  // run_callback queues only for streams already listed.
  ASSERT_TRUE(wait_for(": open"));
  // The handler number 77 returns as "callback" in the event, and the 1 answered here as its "id".
  auto listening =
      call(R"({"cmd":"plugin:event|listen","args":{"event":"tray-sync-now","target":{"kind":"Any"},"handler":77}})",
           good_headers());
  ASSERT_TRUE(listening);
  EXPECT_EQ(listening->body, R"({"ok":true,"value":1})");
  host_->write_stdin("{\"tray\":\"sync_now\"}\n");
  EXPECT_TRUE(wait_for(R"(data: {"callback":77,"payload":{"event":"tray-sync-now","id":1,"payload":null}})"
                       "\n\n"));
  {
    // Set before the next tray line is written, so the receiver finds it when that event arrives.
    // The receiver looks at stop only when data comes; without another event, join would wait for
    // the read timeout.
    std::lock_guard lock(mutex);
    stop = true;
  }
  host_->write_stdin("{\"tray\":\"sync_now\"}\n");  // ends the stream's read
  stream.join();
}

TEST_F(TestHostProgramTest, EndsWithZeroOnSigterm) {
  // SetUp has already seen the url line, and main installs its signal handling before that line is
  // written. The signal thus meets the handler, and the host exits with 0 instead of being killed
  // by the signal.
  host_->send_signal(SIGTERM);
  EXPECT_EQ(host_->wait(), 0);
}

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
};

// Does not build on TestHostProgramTest, whose SetUp expects a url line that these hosts never
// write.
class TestHostStartTest : public ::testing::TestWithParam<StartCase> {};

// Arguments it cannot use end it before it serves; an update feed that is
// not https is refused like the program's own.
TEST_P(TestHostStartTest, EndsWithoutServing) {
  tavio::testing::TempDir home;
  ChildProcess host(TAVIO_TEST_HOST_PROGRAM, GetParam().args,
                    {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                     "XDG_DATA_HOME=" + (home / "data").string(), "NO_COLOR=1"});
  EXPECT_EQ(host.wait(), GetParam().exit_code);
  // Empty output means that not even the url line was written, so the host ended before it
  // announced a page.
  EXPECT_EQ(host.read_stdout(), "");
}

// Code 2 comes from main when the options do not parse: "80a" leaves a character over after the
// number, and 65536 is one above the highest port. The plain http feed is well-formed as an
// option, so it passes that stage and fails later, with a different code.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestHostStartTest,
    ::testing::Values(StartCase{"PortNotANumber", {"--port", "80a"}, 2},
                      StartCase{"PortTooLarge", {"--port", "65536"}, 2},
                      StartCase{"UnknownFlag", {"--verbose", "1"}, 2},
                      StartCase{"FlagWithoutValue", {"--update-feed"}, 2},
                      StartCase{"PlainHttpFeed", {"--update-feed", "http://127.0.0.1:9/update.json"}, 101}),
    [](const ::testing::TestParamInfo<StartCase>& p) { return std::string(p.param.name); });

// Reads in binary mode, so the bytes compare exactly. A file that cannot be opened gives an empty
// string.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of the test host, so that an installed update replaces the copy,
// pointed at a feed of this test: https on 127.0.0.1 with a certificate the
// host is told to trust, offering 0.2.0 signed with a key made here.
class TestHostUpdateTest : public TestHostProgramTest {
 protected:
  // Leaves out the base SetUp, because the host needs the feed's address and key on its command
  // line. It starts only when a test calls offer.
  void SetUp() override {
    program_ = home_ / "bin/tavio-test-host";
    std::filesystem::create_directories(program_.parent_path());
    std::filesystem::copy_file(TAVIO_TEST_HOST_PROGRAM, program_);
    // An uncommon mode, so that the install test can tell whether the new file took over the old
    // one's permissions or got default ones.
    ASSERT_EQ(::chmod(program_.c_str(), 0751), 0);
    original_ = file_bytes(program_);
    // The stream is a temporary that closes at the end of this statement, so the certificate is
    // fully written before a host reads it.
    std::ofstream(home_ / "feed-ca.pem") << certificate_.pem();
    server_.serve("/packages/tavio-0.2.0", package_);
  }

  // Publishes a feed with one package for the current platform, then starts the host pointed at
  // it. The signature is the caller's, so that a test can offer one that does not fit the package.
  void offer(const std::string& version, const std::string& signature) {
    json::Value feed;
    feed["version"] = version;
    feed["notes"] = "Faster sync";
    feed["platforms"][std::string(updater::current_platform())]["url"] = server_.url("/packages/tavio-0.2.0");
    feed["platforms"][std::string(updater::current_platform())]["signature"] = signature;
    server_.serve("/update.json", feed.write());
    start(program_.string(), {"--update-feed", server_.url("/update.json"), "--update-pubkey", key_.pubkey(),
                              "--update-ca", (home_ / "feed-ca.pem").string()});
  }

  // Uses EXPECT because googletest's ASSERT macros work only in functions that return void. When
  // the reply is missing or is no object, the failure is recorded and a default Value returned.
  json::Value value_of(const httplib::Result& reply) {
    EXPECT_TRUE(reply);
    if (!reply) return json::Value();
    auto parsed = json::Value::parse(reply->body);
    EXPECT_TRUE(parsed && parsed->is_object()) << reply->body;
    return parsed && parsed->is_object() ? *parsed : json::Value();
  }

  void expect_program_untouched() {
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both program files on a mismatch.
    EXPECT_TRUE(file_bytes(program_) == original_) << "the program file was changed";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(program_.parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    // The program must be alone in its directory, so a refused update may leave no download or
    // backup beside it.
    EXPECT_EQ(names, std::vector<std::string>{"tavio-test-host"});
  }

  std::filesystem::path program_;
  std::string original_;
  updater::testing::MinisignKey key_;
  updater::testing::TestCertificate certificate_;
  // Built from certificate_, so it has to be declared after it.
  updater::testing::FileServer server_{certificate_};
  // The literal is split after \x7f because the E of "ELF" is itself a hex digit and would be read
  // as part of the escape. With its padding the package is 200027 bytes long.
  std::string package_ = std::string("\x7f" "ELF tavio-test-host 0.2.0\n") + std::string(200000, 'x');
};

TEST_F(TestHostUpdateTest, InstallsASignedUpdateOverTheProgramWithItsProgress) {
  offer("0.2.0", key_.sign(package_, "0.2.0"));
  json::Value offered = value_of(call(R"({"cmd":"plugin:updater|check","args":{}})", good_headers()));
  ASSERT_EQ(offered["ok"], json::Value(true)) << offered.write();
  EXPECT_EQ(offered["value"]["currentVersion"], json::Value("0.1.7"));
  EXPECT_EQ(offered["value"]["version"], json::Value("0.2.0"));
  EXPECT_EQ(offered["value"]["body"], json::Value("Faster sync"));
  // Kept as JSON text, so it can be put into the next call just as the host wrote it.
  std::string rid = offered["value"]["rid"].write();

  // "__CHANNEL__:9" has the progress messages sent to channel 9, which the fetch further down
  // reads by that number.
  auto installed = call(R"({"cmd":"plugin:updater|download_and_install","args":{"rid":)" + rid +
                            R"(,"onEvent":"__CHANNEL__:9"}})",
                        good_headers());
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->body, R"({"ok":true,"value":null})");
  EXPECT_TRUE(file_bytes(program_) == package_) << "the update was not installed";
  struct stat status{};
  ASSERT_EQ(::stat(program_.c_str(), &status), 0);
  // The mask drops the file type bits and keeps the permissions, which must still be the 0751
  // given in SetUp.
  EXPECT_EQ(status.st_mode & 07777, 0751u);

  // The channel: Started with the size, chunks adding up to it, Finished, its end.
  json::Value progress =
      value_of(call(R"({"cmd":"plugin:__channel__|fetch","args":{"channel":9}})", good_headers()));
  ASSERT_EQ(progress["ok"], json::Value(true)) << progress.write();
  EXPECT_EQ(progress["value"]["end"], json::Value(true));
  const auto& messages = progress["value"]["messages"].as_array();
  // Started, at least one Progress and Finished. The loop below relies on this, as it skips the
  // first and last message: of five messages it reads numbers 1 to 3.
  ASSERT_GE(messages.size(), 3u) << progress.write();
  EXPECT_EQ(messages.front().write(), R"({"event":"Started","data":{"contentLength":)" +
                                          std::to_string(package_.size()) + "}}");
  EXPECT_EQ(messages.back().write(), R"({"event":"Finished"})");
  std::uint64_t received = 0;
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i].find("event")->as_string(), "Progress");
    received += messages[i].find("data")->find("chunkLength")->as_u64();
  }
  EXPECT_EQ(received, package_.size());
}

TEST_F(TestHostUpdateTest, RefusesAPackageThatDoesNotMatchItsSignature) {
  // A genuine signature by the right key, but over the package plus one byte. The check still
  // offers the update, since the mismatch appears only once the package itself is held against the
  // signature at install time.
  offer("0.2.0", key_.sign(package_ + "!", "0.2.0"));
  json::Value offered = value_of(call(R"({"cmd":"plugin:updater|check","args":{}})", good_headers()));
  ASSERT_EQ(offered["ok"], json::Value(true)) << offered.write();
  auto refused = call(R"({"cmd":"plugin:updater|download_and_install","args":{"rid":)" +
                          offered["value"]["rid"].write() + "}}",
                      good_headers());
  json::Value answer = value_of(refused);
  EXPECT_EQ(answer["ok"], json::Value(false));
  EXPECT_NE(answer["value"].as_string().find("signature does not match the package"), std::string::npos)
      << answer.write();
  expect_program_untouched();
}

TEST_F(TestHostUpdateTest, OffersNothingWhenTheFeedIsNotNewer) {
  // Offers the version already running, with a signature that fits, so the version alone is the
  // reason that nothing is offered.
  offer("0.1.7", key_.sign(package_, "0.1.7"));
  auto answer = call(R"({"cmd":"plugin:updater|check","args":{}})", good_headers());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, R"({"ok":true,"value":null})");
  expect_program_untouched();
}

TEST_F(TestHostProgramTest, AnswersTheApplicationsVersion) {
  auto version = call(R"({"cmd":"plugin:app|version","args":{}})", good_headers());
  ASSERT_TRUE(version);
  // The update tests rely on this version too: it is the currentVersion they expect and the one
  // that counts as not newer. A version change has to reach all of them.
  EXPECT_EQ(version->body, R"({"ok":true,"value":"0.1.7"})");
}

}  // namespace
}  // namespace tavio::app
