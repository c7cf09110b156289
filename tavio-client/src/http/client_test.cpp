/*
 * Drives the HTTP client against a scripted fake service and checks both ends of an exchange: what
 * `send` returns, and what the service's journal says arrived. A test scripts an answer for a
 * method and path, sends a Request there and then reads the result. In the errors, `message()` is
 * the outermost text, while `chain()` adds the reasons beneath it. Two tests need no service,
 * because their requests fail before any server could answer.
 */
#include "http/client.h"

#include <gtest/gtest.h>

#include "fake_service/fake_service.h"

namespace tavio::http {
namespace {

using tavio::testing::FakeService;
using tavio::testing::Reply;
using tavio::testing::Script;

// Each call creates a client with a pool of its own, so no connection carries over from one `send`
// to the next.
Client make_client() {
  auto client = Client::create(std::chrono::seconds(30));
  EXPECT_TRUE(client);
  return *client;
}

TEST(HttpClient, PutSendsItsLengthNotChunks) {
  FakeService service;
  service.script("PUT", "/store", Script{.reply = Reply{.status = 200}});
  Request request;
  request.method = Method::Put;
  request.url = service.url() + "/store";
  request.headers = {{"Content-Type", "application/octet-stream"}};
  // Set through `body`, not `streamed_body`, so this covers the PUT branch that hands libcurl the
  // whole text and its size, 3145728 bytes.
  request.body = std::string(3 * 1024 * 1024, 'x');
  auto response = make_client().send(request);
  ASSERT_TRUE(response) << response.error().chain();

  auto journal = service.journal("PUT", "/store");
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].header("Content-Length"), std::to_string(request.body->size()));
  // nullopt means the header is absent, not merely empty.
  EXPECT_EQ(journal[0].header("Transfer-Encoding"), std::nullopt);
  EXPECT_EQ(journal[0].body, *request.body);
}

TEST(HttpClient, PostWithoutBodyHasNoContentType) {
  FakeService service;
  service.script("POST", "/empty", Script{.reply = Reply{.status = 204}});
  Request request;
  request.method = Method::Post;
  request.url = service.url() + "/empty";
  auto response = make_client().send(request);
  ASSERT_TRUE(response) << response.error().chain();
  EXPECT_EQ(response->status, 204);

  auto journal = service.journal("POST", "/empty");
  ASSERT_EQ(journal.size(), 1u);
  // `send` adds a bare "Content-Type:" line when the request names no type; this shows that the
  // line removes the header instead of sending it empty.
  EXPECT_EQ(journal[0].header("Content-Type"), std::nullopt);
  EXPECT_EQ(journal[0].body, "");
}

TEST(HttpClient, RedirectIsAnAnswerNotFollowed) {
  FakeService service;
  service.script("GET", "/moved",
                 Script{.reply = Reply{.status = 302, .headers = {{"Location", service.url() + "/elsewhere"}}}});
  Request request;
  request.url = service.url() + "/moved";
  auto response = make_client().send(request);
  ASSERT_TRUE(response) << response.error().chain();
  EXPECT_EQ(response->status, 302);
  // The target is on the same service, so a followed redirect would show up in this journal.
  EXPECT_TRUE(service.journal("GET", "/elsewhere").empty());
}

TEST(HttpClient, OnlyHttpAndHttpsAreSpoken) {
  Request request;
  // libcurl itself turns the scheme down, as CURLOPT_PROTOCOLS_STR lists only http and https, so
  // the failure takes the same path as a network error.
  request.url = "file:///etc/hostname";
  auto response = make_client().send(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message(), "error sending request for url (file:///etc/hostname)");
}

TEST(HttpClient, SecretAddressStaysOutOfTheErrorText) {
  // Nothing listens on port 1, and no other test can take it meanwhile.
  const std::string dead_url = "http://127.0.0.1:1/upload/secret-signature";
  Request request;
  request.method = Method::Put;
  request.url = dead_url;
  request.body = "bytes";
  request.secret_url = true;
  auto response = make_client().send(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message(), "error sending request");
  // The whole chain is searched, since libcurl's own reason, one level below the message, could
  // name the host.
  EXPECT_EQ(response.error().chain().find("secret-signature"), std::string::npos) << response.error().chain();
  EXPECT_EQ(response.error().chain().find("127.0.0.1"), std::string::npos) << response.error().chain();

  // The same request without the flag does name its address, which shows that the flag is what
  // kept it out above.
  request.secret_url = false;
  response = make_client().send(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message(), "error sending request for url (" + dead_url + ")");
}

// A value from outside with a line break would add headers of its own; no
// byte of such a request leaves the machine.
TEST(HttpClient, HeaderWithAControlCharacterIsNeverSent) {
  FakeService service;
  // The explicit length 6 keeps the bytes after the NUL, where a plain literal would end at "to".
  // Tab and DEL count as control characters too.
  const std::string values[] = {"token\r\nX-Injected: 1", "token\nX-Injected: 1", "token\r", std::string("to\0ken", 6),
                                "tab\there", "del\x7f"};
  for (const std::string& value : values) {
    Request request;
    request.method = Method::Post;
    request.url = service.url() + "/api/status";
    // The faulty header comes second: `send` checks the full list before it takes a handle, so the
    // good first one does not go out either.
    request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + value}};
    auto response = make_client().send(request);
    ASSERT_FALSE(response) << value;
    // The error quotes the header's name but not its value, so a token does not end up in a
    // message.
    EXPECT_EQ(response.error().message(), R"(Refused to send header "Authorization": it holds a control character)");
  }
  EXPECT_TRUE(service.journal().empty());

  Request name_broken;
  name_broken.url = service.url() + "/api/status";
  name_broken.headers = {{"X-A\r\nX-Injected", "1"}};
  auto response = make_client().send(name_broken);
  ASSERT_FALSE(response);
  // In the raw string "\r\n" is four visible characters: the name is quoted with its line break
  // escaped.
  EXPECT_EQ(response.error().message(), R"(Refused to send header "X-A\r\nX-Injected": it holds a control character)");
  EXPECT_TRUE(service.journal().empty());
}

TEST(HttpClient, TotalTimeoutIsATransportError) {
  FakeService service;
  auto hold = std::make_shared<tavio::testing::Hold>();
  service.script("GET", "/slow", Script{.hold = hold});
  auto client = Client::create(std::chrono::milliseconds(200));
  ASSERT_TRUE(client);
  Request request;
  request.url = service.url() + "/slow";
  auto response = client->send(request);
  // Released before the assertions, because a failing ASSERT leaves the test at once and the hold
  // would stay in place.
  hold->release();
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message(), "error sending request for url (" + request.url + ")");
  // 200 is no whole number of seconds, so it is given in ms; 2000 would read "2 s".
  EXPECT_EQ(response.error().chain(), "error sending request for url (" + request.url +
                                          "): the request timed out after 200 ms");
}

TEST(HttpClient, AnswerPastItsLimitFailsNamingTheLimit) {
  struct Case {
    AnswerLimit limit;
    std::size_t body_bytes;
    int status;
    std::string reason;  // empty: the answer arrives whole
  };
  // The first two rows sit on the boundary: 65536 bytes still fit, one more fails. That limit is
  // no whole number of MiB, so it is named in bytes. The 500 row shows that the limit holds
  // whatever the status, and the last row that a larger limit lets the same 17 MiB through.
  const Case cases[] = {
      {{64 * 1024, "test answers"}, 64 * 1024, 200, ""},
      {{64 * 1024, "test answers"}, 64 * 1024 + 1, 200, "the answer is larger than 65536 bytes, the limit for test answers"},
      {kJsonAnswerLimit, 17 * kMiB, 200, "the answer is larger than 16 MiB, the limit for JSON answers"},
      {kJsonAnswerLimit, 17 * kMiB, 500, "the answer is larger than 16 MiB, the limit for JSON answers"},
      {kPageAnswerLimit, 17 * kMiB, 200, ""},
  };
  FakeService service;
  for (const Case& c : cases) {
    service.script("GET", "/big", Script{.reply = Reply{.status = c.status, .body = std::string(c.body_bytes, 'x')}});
    Request request;
    request.url = service.url() + "/big";
    request.answer_limit = c.limit;
    auto response = make_client().send(request);
    if (c.reason.empty()) {
      ASSERT_TRUE(response) << response.error().chain();
      EXPECT_EQ(response->body.size(), c.body_bytes);
      continue;
    }
    ASSERT_FALSE(response) << c.body_bytes;
    EXPECT_EQ(response.error().chain(), "error reading response body for url (" + request.url + "): " + c.reason);
  }
}

}  // namespace
}  // namespace tavio::http
