/*
 * Exercises the fake service over real HTTP and checks both the answers and what its in-process
 * members report. The fixture covers one service in memory: scripts, journal, tokens and the sync
 * routes. SiteClient plays a signed-in client that asks a batch for an address, PUTs the bytes
 * there and asks for builds. The state tests start services one after another on a TempDir, and
 * each ends before the next opens, so whatever a later one shows must have come from the folder.
 * The last test runs the service as a separate program and kills it during uploads.
 */
#include "fake_service/fake_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/sha256.h"
#include "child_process.h"
#include "fake_service/state_db.h"
#include "json/value.h"
#include "temp_dir.h"
#include "wait_ceiling.h"

namespace tavio::testing {
namespace {

using namespace std::chrono_literals;

// Text that is not JSON fails the test and prints itself, but the caller still gets a default
// Value. EXPECT is used because a gtest ASSERT can only stand in a function that returns void.
json::Value parse(const std::string& text) {
  auto value = json::Value::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::Value();
}

// The result points into `envelope`, or to a shared empty value when there is no "data". A caller
// that passes a temporary must copy what it needs within the same expression.
const json::Value& data_of(const json::Value& envelope) {
  // Static, so that the reference returned for a missing "data" stays valid after the call.
  static const json::Value none;
  const json::Value* data = envelope.find("data");
  return data ? *data : none;
}

// gtest builds a new fixture for each test, so scripts, journal and accounts never carry over from
// one test to another.
class FakeServiceTest : public ::testing::Test {
 protected:
  httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

  // Without `headers` the request carries no token, which is how the sign-in routes and the
  // refusal checks use it. The Result is false when no answer came at all, so some callers assert
  // it before reading the status.
  httplib::Result post(const std::string& path, const std::string& body, const httplib::Headers& headers = {}) {
    return client.Post(path.c_str(), headers, body, "application/json");
  }

  FakeService fake;
  // Members are initialised in the order they are declared, so `fake` must stay above: its port is
  // known only once it is constructed.
  httplib::Client client{fake.url()};
};

// Four equal requests walk through the queue: the first two use up the 503 script (times = 2), the
// third takes the 418 script (times is 1 by default), and the fourth finds no script left and
// reaches the route.
TEST_F(FakeServiceTest, ScriptedRepliesServeTheirCountThenTheRouteAnswersAgain) {
  Tokens tokens = fake.issue_tokens("a@example.com");
  fake.script("GET", "/api/sync/subdomain",
              {.reply = Reply{.status = 503, .body = "down", .content_type = "text/plain",
                              .headers = {{"Retry-After", "1"}}},
               .times = 2});
  fake.script("GET", "/api/sync/subdomain", {.reply = Reply{.status = 418, .body = "{}"}});

  for (int i = 0; i < 2; ++i) {
    auto answer = client.Get("/api/sync/subdomain", bearer(tokens.access_token));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(answer->body, "down");
    EXPECT_EQ(answer->get_header_value("Retry-After"), "1");
  }
  EXPECT_EQ(client.Get("/api/sync/subdomain", bearer(tokens.access_token))->status, 418);
  // The same token is sent all along, so the 200 here shows that the earlier answers came from the
  // scripts and not from the bearer check.
  auto own = client.Get("/api/sync/subdomain", bearer(tokens.access_token));
  EXPECT_EQ(own->status, 200);
  EXPECT_EQ(parse(own->body).find("success")->as_bool(), true);
}

// A kForever script is not used up by requests, so a login answers 500 until clear_scripts(). The
// 401 afterwards can only come from the route itself, which knows no such account.
TEST_F(FakeServiceTest, PersistentScriptStaysUntilCleared) {
  fake.script("POST", "/api/auth/login", {.reply = Reply{.status = 500, .body = "boom"}, .times = Script::kForever});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(post("/api/auth/login", "{}")->status, 500);
  fake.clear_scripts();
  EXPECT_EQ(post("/api/auth/login", R"({"email":"x@y.z","password":"wrong-one"})")->status, 401);
}

// The script has a hold but no reply, so once released the request goes on to the route's own
// sign-up and is answered 201.
TEST_F(FakeServiceTest, HeldRequestWaitsForReleaseWhileOthersAreServed) {
  auto hold = std::make_shared<Hold>();
  fake.script("POST", "/api/auth/signup", {.hold = hold});

  // The held request blocks its caller until the release, so it runs on a thread and a client of
  // its own.
  auto held = std::async(std::launch::async, [&] {
    httplib::Client own(fake.url());
    return own.Post("/api/auth/signup", R"({"email":"h@example.com","password":"long enough"})",
                    "application/json");
  });
  // Must come before the check below: without it the 50 ms could run out merely because the
  // request had not arrived yet, and the test would pass without any gate.
  ASSERT_TRUE(hold->wait_reached(1));
  EXPECT_EQ(held.wait_for(50ms), std::future_status::timeout);
  // The request is in the journal while it still waits, so a test can look at a request before
  // letting it be answered.
  EXPECT_EQ(fake.journal("POST", "/api/auth/signup").size(), 1u);

  // A status request answered now shows that a waiting request does not stop the service from
  // serving other connections.
  httplib::Client other(fake.url());
  EXPECT_EQ(other.Get("/api/status")->status, 200);

  hold->release();
  auto answer = held.get();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 201);
}

// Only the lower bound is checked, as a busy machine may add any amount of time on top of the 100
// ms.
TEST_F(FakeServiceTest, DelayedRequestIsAnsweredAfterTheDelay) {
  fake.script("GET", "/api/status", {.delay = 100ms});
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Get("/api/status")->status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
}

// The answers to both requests are ignored: what counts is that the journal keeps them in order
// and as they were sent.
TEST_F(FakeServiceTest, JournalKeepsMethodTargetHeadersAndBody) {
  client.Get("/api/sync/html-page?path=blog%2Fmy%20post.html", {{"X-Probe", "one"}});
  post("/api/auth/login", R"({"email":"e"})", {{"X-Probe", "two"}});

  auto journal = fake.journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].method, "GET");
  // The target keeps its percent-encoding and query, while `path` stops at the "?", which is the
  // form that scripts and journal lookups are matched against.
  EXPECT_EQ(journal[0].target, "/api/sync/html-page?path=blog%2Fmy%20post.html");
  EXPECT_EQ(journal[0].path, "/api/sync/html-page");
  // Sent as "X-Probe" and looked up as "x-probe": header() ignores case.
  EXPECT_EQ(journal[0].header("x-probe"), "one");
  EXPECT_EQ(journal[1].method, "POST");
  EXPECT_EQ(journal[1].body, R"({"email":"e"})");
  EXPECT_EQ(journal[1].header("Content-Type"), "application/json");
  EXPECT_FALSE(journal[1].header("Authorization").has_value());

  fake.clear_journal();
  EXPECT_TRUE(fake.journal().empty());
}

// A test in another process reads the journal through its own route.
TEST_F(FakeServiceTest, JournalCountRouteCountsOneRoute) {
  // Two requests go to the counted route, one of them with a query, and a third to another route.
  // The count of 2 therefore shows that the query is ignored and the path is compared.
  client.Get("/api/sync/custom-domain");
  client.Get("/api/sync/custom-domain?x=1");
  client.Get("/api/sync/subdomain");

  auto counted = client.Get("/__journal/count?method=GET&path=%2Fapi%2Fsync%2Fcustom-domain");
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->status, 200);
  EXPECT_EQ(parse(counted->body).find("count")->as_i64(), 2);
  // Without a path there is no route to count, which is answered 400 rather than with a count of
  // zero.
  auto unnamed = client.Get("/__journal/count?method=GET");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->status, 400);
}

// Follows one account through sign-up, a refresh and two refusals. A refresh token that was
// already used answers 401, while an expired one answers 410, so a client can tell the two apart.
TEST_F(FakeServiceTest, RefreshRotatesTokensAndRefusesAUsedOne) {
  auto signup = post("/api/auth/signup", R"({"email":"r@example.com","password":"long enough"})");
  ASSERT_EQ(signup->status, 201);
  json::Value first = data_of(parse(signup->body));
  std::string first_refresh = first.find("refresh_token")->as_string();

  // The route reads "refreshToken", while its answers spell the field "refresh_token".
  auto refreshed = post("/api/auth/refresh", R"({"refreshToken":")" + first_refresh + R"("})");
  ASSERT_EQ(refreshed->status, 200);
  json::Value second = data_of(parse(refreshed->body));
  EXPECT_NE(second.find("access_token")->as_string(), first.find("access_token")->as_string());
  EXPECT_NE(second.find("refresh_token")->as_string(), first_refresh);
  // The tokens change but the user id does not: the new pair belongs to the same account.
  EXPECT_EQ(second.find("user_id")->as_string(), first.find("user_id")->as_string());
  EXPECT_TRUE(fake.is_valid_access_token(second.find("access_token")->as_string()));

  EXPECT_EQ(post("/api/auth/refresh", R"({"refreshToken":")" + first_refresh + R"("})")->status, 401);
  // Expires the second refresh token, which has not been used yet, so the 410 below comes from the
  // expiry and not from rotation.
  fake.expire_refresh_tokens();
  EXPECT_EQ(post("/api/auth/refresh", R"({"refreshToken":")" + second.find("refresh_token")->as_string() + R"("})")
                ->status,
            410);
}

TEST_F(FakeServiceTest, BearerCheckRefusesMissingUnknownAndExpiredTokens) {
  Tokens tokens = fake.issue_tokens("b@example.com");
  EXPECT_EQ(client.Get("/api/sync/manifest")->status, 401);
  EXPECT_EQ(client.Get("/api/sync/manifest", bearer("made-up"))->status, 401);
  // The token is accepted once before the expiry, so the 401 after it can only be due to
  // expire_access_tokens().
  EXPECT_EQ(client.Get("/api/sync/manifest", bearer(tokens.access_token))->status, 200);
  fake.expire_access_tokens();
  EXPECT_EQ(client.Get("/api/sync/manifest", bearer(tokens.access_token))->status, 401);
}

// Each row is a body and the status expected for it. A wrong password and an unknown address both
// give 401, so the status does not tell which of the two was wrong.
TEST_F(FakeServiceTest, SignInAndSignUpRefusals) {
  fake.add_account("taken@example.com", "right password");
  struct Case {
    std::string path;
    std::string body;
    int status;
  };
  // The last row signs in with the right password, which shows that the account exists and that
  // the 401 for the wrong password is about the password alone.
  const Case cases[] = {
      {"/api/auth/signup", R"({"email":"taken@example.com","password":"long enough"})", 409},
      {"/api/auth/signup", R"({"email":"new@example.com","password":"short"})", 400},
      {"/api/auth/signup", "not json", 400},
      {"/api/auth/login", R"({"email":"taken@example.com","password":"wrong password"})", 401},
      {"/api/auth/login", R"({"email":"nobody@example.com","password":"right password"})", 401},
      {"/api/auth/login", R"({"email":"taken@example.com","password":"right password"})", 200},
  };
  for (const auto& c : cases) EXPECT_EQ(post(c.path, c.body)->status, c.status) << c.path << " " << c.body;
  // The error text has to mention the password, so that a person signing up can see what to
  // change.
  auto weak = parse(post("/api/auth/signup", R"({"email":"new@example.com","password":"short"})")->body);
  EXPECT_NE(weak.find("error")->as_string().find("password"), std::string::npos);
}

// A push is taken only when its baseVersion is the version the service holds: base 0 against 0
// stores version 1, base 0 against 1 is a conflict, and base 1 against 1 stores version 2.
TEST_F(FakeServiceTest, StalePushIsRefusedWithConflict) {
  auto auth = bearer(fake.issue_tokens("s@example.com").access_token);
  // The "version":1 inside the structure belongs to the document and stays 1 throughout; the
  // service counts its own version, and that is the one baseVersion is held against.
  auto structure_body = [](int base) {
    return R"({"structure":{"version":1,"folders":{},"files":{},"ignorePatterns":["*.tmp"]},"baseVersion":)" +
           std::to_string(base) + "}";
  };
  auto fetched = parse(client.Get("/api/sync/project-structure", auth)->body);
  EXPECT_EQ(data_of(fetched).find("version")->as_i64(), 0);

  auto pushed = client.Put("/api/sync/project-structure", auth, structure_body(0), "application/json");
  ASSERT_EQ(pushed->status, 200);
  EXPECT_EQ(data_of(parse(pushed->body)).find("version")->as_i64(), 1);

  EXPECT_EQ(client.Put("/api/sync/project-structure", auth, structure_body(0), "application/json")->status, 409);
  EXPECT_EQ(client.Put("/api/sync/project-structure", auth, structure_body(1), "application/json")->status, 200);
  EXPECT_EQ(fake.project_structure().version, 2);
  // Compared as text: the service keeps the structure alone, without the request around it, and
  // with its keys in the order they were sent.
  EXPECT_EQ(fake.project_structure().structure_json,
            R"({"version":1,"folders":{},"files":{},"ignorePatterns":["*.tmp"]})");
}

// Walks through one upload: the batch names path, size and hash, the answer gives an address, and
// the bytes go there in a PUT that carries no token.
TEST_F(FakeServiceTest, BatchHandsOutUploadAddressesOnTheSameServer) {
  auto auth = bearer(fake.issue_tokens("u@example.com").access_token);
  std::string hash(64, 'a');
  // The size fits "hello" but the hash is made up. Since the second batch below is answered
  // "unchanged", the service goes by the hash the client states, not by one taken from the bytes.
  std::string batch = R"({"operations":[{"op":"put","id":"1","path":"/a.md","size":5,"hash":")" + hash + R"("}]})";
  auto answer = parse(post("/api/sync/batch", batch, auth)->body);
  // A reference into `answer`, which is why the parsed answer has a name of its own and is not a
  // temporary.
  const json::Value& result = data_of(answer).find("results")->as_array().at(0);
  // The batch says "uploaded" and gives an address before a single byte of the file has been sent.
  ASSERT_EQ(result.find("status")->as_string(), "uploaded");
  std::string upload_url = result.find("upload_url")->as_string();
  ASSERT_TRUE(upload_url.starts_with(fake.url() + "/"));

  httplib::Headers meta{{"x-amz-meta-sha256", hash}};
  // The client is already bound to the service's host and port, so only the part of the address
  // after url() is passed as the target.
  auto put = client.Put(upload_url.substr(fake.url().size()).c_str(), meta, "hello", "application/octet-stream");
  ASSERT_EQ(put->status, 200);
  ASSERT_EQ(fake.uploads().size(), 1u);
  EXPECT_EQ(fake.uploads()[0].path, "/a.md");
  EXPECT_EQ(fake.uploads()[0].sha256_header, hash);
  EXPECT_EQ(fake.file("/a.md")->content, "hello");

  // The address is good for one upload only, and the same content is now known.
  EXPECT_EQ(client.Put(upload_url.substr(fake.url().size()).c_str(), meta, "again", "application/octet-stream")
                ->status,
            403);
  auto again = parse(post("/api/sync/batch", batch, auth)->body);
  EXPECT_EQ(data_of(again).find("results")->as_array().at(0).find("status")->as_string(), "unchanged");
}

// Bodies far larger than one read of the server, sent with their length as
// the client sends them, and in chunks.
class UploadBodyTest : public FakeServiceTest, public ::testing::WithParamInterface<bool> {
 protected:
  // With the parameter false httplib sends the whole string with a Content-Length; with true it
  // gets a content provider without a length and therefore sends the body in chunks.
  httplib::Result put(const std::string& target, const std::string& body) {
    if (!GetParam()) return client.Put(target, body, "application/octet-stream");
    return client.Put(
        target, {},
        [&body](std::size_t, httplib::DataSink& sink) {
          constexpr std::size_t kPiece = 65'536;
          // For the test's 1,000,003 bytes this makes 15 full pieces and a last one of 16,963
          // bytes, which std::min cuts to what is left.
          for (std::size_t at = 0; at < body.size(); at += kPiece) {
            sink.write(body.data() + at, std::min(kPiece, body.size() - at));
          }
          // Tells httplib that the body is complete. Without it the provider would be called again
          // and would send the whole body once more.
          sink.done();
          return true;
        },
        "application/octet-stream");
  }
};

TEST_P(UploadBodyTest, UploadedBytesAreKeptExactlyWhereverTheServiceShowsThem) {
  std::string body(1'000'003, '\0');
  // 131 is odd, so the first term runs through all 256 byte values, zero included, every 256
  // bytes. The shifted index changes the pattern each 512 bytes: byte 0 is 0, byte 512 is 1.
  // Neighbouring blocks differ, so a shifted or swapped one shows up in the comparison.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) ^ (i >> 9));
  // The address is taken straight from the service, without a batch or an account. The stated hash
  // is not that of the bytes, and the upload is taken all the same.
  const std::string target = fake.upload_address("/media/clip.bin", std::string(64, 'b')).substr(fake.url().size());

  auto answer = put(target, body);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200);
  // Compared whole, not printed: a mismatch would print a megabyte.
  EXPECT_TRUE(fake.file("/media/clip.bin")->content == body);
  ASSERT_EQ(fake.uploads().size(), 1u);
  EXPECT_TRUE(fake.uploads()[0].body == body);
  // The journal is searched by path without query, which finds the upload because the address has
  // no query.
  ASSERT_EQ(fake.journal("PUT", target).size(), 1u);
  EXPECT_TRUE(fake.journal("PUT", target)[0].body == body);
  // The file was stored before any account existed. This first account takes that site over, and
  // so its manifest lists the file.
  auto auth = bearer(fake.issue_tokens("b@example.com").access_token);
  json::Value listed = data_of(parse(client.Get("/api/sync/manifest", auth)->body));
  EXPECT_EQ(listed.find("files")->as_array().at(0).find("size")->as_i64(), static_cast<std::int64_t>(body.size()));
}

// Runs the test once with false and once with true; the names replace the parameter's index in the
// test's name, so a failure says which way of sending broke.
INSTANTIATE_TEST_SUITE_P(SizedAndChunked, UploadBodyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& chunked) {
                           return chunked.param ? "Chunked" : "Sized";
                         });

// With a page size of 2 the three files take two requests: "/a.md" and "/b/x.md" come with
// truncated set and a cursor, then "/c.md" without.
TEST_F(FakeServiceTest, ManifestPagesFollowTheCursor) {
  auto auth = bearer(fake.issue_tokens("m@example.com").access_token);
  // Stored out of order, so the sorted result shows that the manifest orders by path and not by
  // arrival.
  for (const char* path : {"/c.md", "/a.md", "/b/x.md"}) fake.put_file(path, "x");
  fake.set_manifest_page_size(2);

  std::vector<std::string> paths;
  std::string target = "/api/sync/manifest";
  // Declared outside the loop because the check at the end sends the first page's cursor once
  // more.
  std::string cursor;
  // One turn more than the two pages need. The bound keeps the test from running forever if the
  // service never cleared truncated, and the journal count below would then fail.
  for (int page = 0; page < 3; ++page) {
    json::Value data = data_of(parse(client.Get(target.c_str(), auth)->body));
    for (const auto& entry : data.find("files")->as_array()) paths.push_back(entry.find("path")->as_string());
    if (!data.find("truncated")->as_bool()) break;
    cursor = data.find("cursor")->as_string();
    // The cursor can contain characters such as "=" that have to be percent-encoded in a query.
    target = "/api/sync/manifest?cursor=" + httplib::detail::encode_query_param(cursor);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/a.md", "/b/x.md", "/c.md"}));
  EXPECT_EQ(fake.journal("GET", "/api/sync/manifest").size(), 2u);

  // The cursor after "/b/x.md" ends in "=": sent unencoded it is refused.
  ASSERT_TRUE(cursor.ends_with('='));
  EXPECT_EQ(client.Get(("/api/sync/manifest?cursor=" + cursor).c_str(), auth)->status, 400);
}

TEST_F(FakeServiceTest, SiteAndContentWritesAreReadBack) {
  auto auth = bearer(fake.issue_tokens("c@example.com").access_token);
  // Expects a 200 and hands back a copy of the data. The copy matters, because data_of() refers
  // into a parsed answer that is gone when the lambda returns.
  auto data = [&](httplib::Result answer) {
    EXPECT_EQ(answer->status, 200) << answer->body;
    return data_of(parse(answer->body));
  };

  data(post("/api/sync/html-page", R"({"path":"blog/my post.html","html":"<p>1</p>"})", auth));
  // Written as "blog/my post.html" in JSON and read back percent-encoded in the query: both name
  // the same page.
  EXPECT_EQ(data(client.Get("/api/sync/html-page?path=blog%2Fmy%20post.html", auth)).find("html")->as_string(),
            "<p>1</p>");
  EXPECT_EQ(client.Get("/api/sync/html-page?path=missing.html", auth)->status, 404);
  EXPECT_EQ(data(client.Get("/api/sync/html-pages", auth)).find("files")->as_array().size(), 1u);

  EXPECT_EQ(data(post("/api/sync/claim-subdomain", R"({"subdomain":"my-site"})", auth)).find("subdomain")->as_string(),
            "my-site");
  EXPECT_EQ(data(client.Get("/api/sync/subdomain", auth)).find("subdomain")->as_string(), "my-site");

  // A source written through this route becomes a stored file under its remote path, the same
  // place an upload would put it.
  data(post("/api/sync/write-source", R"({"path":"/docs/a.md","content":"# A"})", auth));
  EXPECT_EQ(fake.file("/docs/a.md")->content, "# A");

  // Deletes the HTML pages and answers how many there were, here the one page written above.
  EXPECT_EQ(data(post("/api/sync/delete-craft-pages", "", auth)).find("deleted")->as_u64(), 1u);
  EXPECT_TRUE(fake.html_pages().empty());
  // The fixture's service does not render, so the build is only recorded, its body kept as it was
  // sent. It still gets a job id, and the publish below answers that id as its build_id.
  std::string job = data(post("/api/sync/build", R"({"files":[]})", auth)).find("job_id")->as_string();
  EXPECT_EQ(fake.build_requests(), std::vector<std::string>{R"({"files":[]})"});
  EXPECT_EQ(data(post("/api/sync/publish", "", auth)).find("build_id")->as_string(), job);
}

// The page reads the plan itself from its own origin: the preflight and the
// answer carry what lets it; a test in another process sets the plan.
TEST_F(FakeServiceTest, SubscriptionStatusAnswersThePlanToPages) {
  auto auth = bearer(fake.issue_tokens("s@example.com").access_token);
  auto status = client.Get("/api/subscription/status", auth);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
  // The whole body is compared as text, so a change in the order of its fields fails here too.
  EXPECT_EQ(status->body, R"({"success":true,"data":{"tier":"free"}})");
  EXPECT_EQ(status->get_header_value("Access-Control-Allow-Origin"), "*");

  fake.set_subscription_tier("premium");
  EXPECT_EQ(data_of(parse(client.Get("/api/subscription/status", auth)->body)).find("tier")->as_string(), "premium");
  // Sent without a token, unlike the status route: it is the counterpart of
  // set_subscription_tier() for a test in another process.
  ASSERT_EQ(post("/__subscription/tier", R"({"tier":"team"})")->status, 200);
  EXPECT_EQ(data_of(parse(client.Get("/api/subscription/status", auth)->body)).find("tier")->as_string(), "team");
  // The tier must be a string; a number is refused.
  EXPECT_EQ(post("/__subscription/tier", R"({"tier":1})")->status, 400);

  auto refused = client.Get("/api/subscription/status");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  // The refusal needs the header as much as the answer does. Without it a browser would keep the
  // 401 from the page, which could then not tell it from a network failure.
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "*");
  // Browsers send a preflight without the Authorization header it asks about, so the service has
  // to answer it 204 without a token.
  auto preflight = client.Options("/api/subscription/status",
                                  {{"Origin", "http://127.0.0.1:1"}, {"Access-Control-Request-Headers", "authorization"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"), "Authorization");
}

// Each account has its own site: files, pages, structure and names.
TEST_F(FakeServiceTest, AccountsKeepSitesOfTheirOwn) {
  // This account is made first on purpose: its site is the one that site_pages() shows at the end.
  auto ada = bearer(fake.issue_tokens("ada@example.com").access_token);
  auto bob = bearer(fake.issue_tokens("bob@example.com").access_token);
  auto data = [](httplib::Result answer) { return data_of(parse(answer->body)); };

  ASSERT_EQ(post("/api/sync/site-page", R"({"path":"index.html","html":"ada's"})", ada)->status, 200);
  ASSERT_EQ(post("/api/sync/write-source", R"({"path":"/index.md","content":"# Ada"})", ada)->status, 200);
  ASSERT_EQ(post("/api/sync/claim-subdomain", R"({"subdomain":"ada-site"})", ada)->status, 200);
  ASSERT_EQ(client.Put("/api/sync/project-structure", ada,
                       R"({"structure":{"version":1,"folders":{},"files":{},"ignorePatterns":[]},"baseVersion":0})",
                       "application/json")
                ->status,
            200);

  EXPECT_EQ(client.Get("/api/sync/site-page?path=index.html", bob)->status, 404);
  EXPECT_TRUE(data(client.Get("/api/sync/manifest", bob)).find("files")->as_array().empty());
  EXPECT_TRUE(data(client.Get("/api/sync/subdomain", bob)).find("subdomain")->is_null());
  // Version 0 stands for no structure, although the other account has just pushed one.
  EXPECT_EQ(data(client.Get("/api/sync/project-structure", bob)).find("version")->as_i64(), 0);
  // Subdomains are the one thing here that accounts share: a name held by one account is refused
  // to the other with 409 and an error code.
  auto taken = post("/api/sync/claim-subdomain", R"({"subdomain":"ada-site"})", bob);
  EXPECT_EQ(taken->status, 409);
  EXPECT_EQ(parse(taken->body).find("error")->as_string(), "subdomain_taken");

  // Read again after the refused claim, to show that it changed nothing for the owner.
  EXPECT_EQ(data(client.Get("/api/sync/site-page?path=index.html", ada)).find("html")->as_string(), "ada's");
  EXPECT_EQ(data(client.Get("/api/sync/subdomain", ada)).find("subdomain")->as_string(), "ada-site");
  // The first account's site is the one the seeding members see.
  EXPECT_EQ(fake.site_pages(), (std::map<std::string, std::string>{{"index.html", "ada's"}}));
}

// A client of the service: signs in, uploads files as the sync does, asks
// for a build.
class SiteClient {
 public:
  SiteClient(const std::string& url, const std::string& token) : client_(url), auth_{{"Authorization", "Bearer " + token}} {}

  // The PUT carries no token, as the address itself permits the upload. A failed ASSERT leaves
  // this method only; the calling test goes on.
  void upload(const std::string& path, const std::string& content) {
    ASSERT_EQ(client_.Put(upload_address(path, content), content, "application/octet-stream")->status, 200);
  }

  // The path on the service of the address that a batch gives for the file.
  std::string upload_address(const std::string& path, const std::string& content) {
    // The hash is the real SHA-256 of the content, so a later batch with the same content is
    // recognised. A file the service already holds gets no address, so call this only for content
    // that is new at its path.
    std::string batch = R"({"operations":[{"op":"put","id":"1","path":")" + path + R"(","size":)" +
                        std::to_string(content.size()) + R"(,"hash":")" + sha256_hex(content) + R"("}]})";
    auto answer = client_.Post("/api/sync/batch", auth_, batch, "application/json");
    EXPECT_TRUE(answer);
    if (!answer) return "";
    std::string address = data_of(parse(answer->body)).find("results")->as_array().at(0).find("upload_url")->as_string();
    // Keeps everything from "/upload/" on and drops scheme, host and port, which client_ already
    // knows.
    return address.substr(address.find("/upload/"));
  }

  // Any status other than 200 fails the test and prints the target with the body, so a refused
  // request can be understood from the log. The data returned is a copy and may outlive the
  // answer.
  json::Value get(const std::string& target) {
    auto answer = client_.Get(target, auth_);
    EXPECT_TRUE(answer && answer->status == 200) << target << " " << (answer ? answer->body : "");
    return answer ? data_of(parse(answer->body)) : json::Value();
  }

  // The page as the client's cached-page push sends it.
  void push_site_page(const std::string& path, const std::string& html) {
    // Built as a value rather than pasted into a string, so that quotes and line breaks in the
    // HTML are escaped.
    json::Value body;
    body["path"] = path;
    body["html"] = html;
    auto answer = client_.Post("/api/sync/site-page", auth_, body.write(), "application/json");
    ASSERT_TRUE(answer && answer->status == 200);
  }

  // The path goes into the query as it is, so it must need no encoding. Tests that read
  // "about/index.html" encode the path themselves and call get().
  std::string site_page(const std::string& path) { return get("/api/sync/site-page?path=" + path).find("html")->as_string(); }

  // The data of a batch that puts every file (content by path).
  json::Value put_all(const std::map<std::string, std::string>& files) {
    json::Value operations = json::Value::array();
    for (const auto& [path, content] : files) {
      json::Value put;
      put["op"] = "put";
      put["id"] = path;
      put["path"] = path;
      put["size"] = content.size();
      put["hash"] = sha256_hex(content);
      operations.push_back(std::move(put));
    }
    json::Value body;
    body["operations"] = std::move(operations);
    return post("/api/sync/batch", body.write());
  }

  json::Value post(const std::string& target, const std::string& body) {
    auto answer = client_.Post(target, auth_, body, "application/json");
    EXPECT_TRUE(answer && answer->status == 200) << target << " " << (answer ? answer->body : "");
    return answer ? data_of(parse(answer->body)) : json::Value();
  }

  // Returns the job id. Tests read the rendered pages right after this call, so they rely on the
  // build being finished when it is answered.
  std::string build() {
    auto answer = client_.Post("/api/sync/build", auth_, R"({"user_id":"x","root":{}})", "application/json");
    EXPECT_TRUE(answer && answer->status == 200);
    return answer ? data_of(parse(answer->body)).find("job_id")->as_string() : "";
  }

 private:
  // The token is not a default header of the client but is passed call by call, which lets
  // upload() leave it out.
  httplib::Client client_;
  httplib::Headers auth_;
};

// The eight-byte PNG signature followed by 20 filler bytes. It is no picture that could be shown,
// but the tests only need bytes that come back unchanged.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20, '\x01');

// Uploads a home page, its image and a page in a folder, builds, and then looks at the result
// twice: as the owner through the API and as a visitor without a token.
TEST(FakeServiceBuildTest, ABuildRendersTheUploadedSourcesAndServesTheirImages) {
  FakeService fake(FakeServiceOptions{.render_builds = true});
  Tokens tokens = fake.issue_tokens("site@example.com");
  SiteClient site(fake.url(), tokens.access_token);
  site.upload("/index.md", "# Home\n\n![logo](logo.png)\n");
  site.upload("/logo.png", kPng);
  site.upload("/about/index.md", "# About\n");
  const std::string job = site.build();

  std::string home = site.get("/api/sync/site-page?path=index.html").find("html")->as_string();
  // As the source gives it: the page holds no address of the service's own.
  EXPECT_NE(home.find("src=\"logo.png\""), std::string::npos) << home;
  EXPECT_EQ(home.find(fake.url()), std::string::npos) << home;
  EXPECT_NE(site.get("/api/sync/site-page?path=about%2Findex.html").find("html")->as_string().find("About"),
            std::string::npos);
  json::Value manifest = *site.get("/api/sync/chunk-manifest").find("manifest");
  // The manifest carries the id that the build request answered, which ties the stored chunks to
  // that build.
  EXPECT_EQ(manifest.find("buildId")->as_string(), job);
  EXPECT_EQ(manifest.find("chunks")->as_object().size(), 3u);

  httplib::Client anyone(fake.url());
  // The first account made gets the id "user-1", and its public files are served under that id.
  auto served = anyone.Get("/sites/user-1/logo.png");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_TRUE(served->body == kPng);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
  // The pages as a visitor sees them, folders by their index page, run nothing.
  for (const char* target : {"/sites/user-1/", "/sites/user-1/index.html"}) {
    auto page = anyone.Get(target);
    ASSERT_TRUE(page) << target;
    EXPECT_EQ(page->body, home) << target;
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "sandbox");
  }
  // The folder's address serves about/index.html, so the rule for index pages holds below the root
  // as well.
  EXPECT_NE(anyone.Get("/sites/user-1/about/")->body.find("About"), std::string::npos);
  // Sources are the owner's, not the public's; unknown sites and files are not found.
  for (const char* target : {"/sites/user-1/index.md", "/sites/user-2/logo.png", "/sites/user-1/missing.png",
                             "/sites/user-1/blog/", "/sites/user-1", "/sites//logo.png"}) {
    // The cases differ: a source that exists but is withheld, a user that does not exist, a file
    // that is missing, a folder without an index page, a site address without its final slash, and
    // an empty user id.
    auto refused = anyone.Get(target);
    ASSERT_TRUE(refused) << target;
    EXPECT_EQ(refused->status, 404) << target;
  }
}

// An edit the client pushed outlives the next build wherever the source
// did not change under it; where it did, the build renders the new text.
TEST(FakeServiceBuildTest, ABuildKeepsWhatWasPushedForChunksThatDidNotChange) {
  FakeService fake(FakeServiceOptions{.render_builds = true});
  SiteClient site(fake.url(), fake.issue_tokens("site@example.com").access_token);
  site.upload("/index.md", "# Home\n\nFirst.\n\nSecond.\n");
  site.build();
  std::string home = site.site_page("index.html");
  const std::string first = "<p>First.</p>";
  ASSERT_NE(home.find(first), std::string::npos) << home;
  // Changes the local copy of the page and pushes it. The ASSERT above is needed: if the paragraph
  // were not found, replace() would get npos as its position and throw.
  site.push_site_page("index.html", home.replace(home.find(first), first.size(), "<p>First, <b>edited</b>.</p>"));

  // The first paragraph stays the same, the second changes and a third is added, so one build has
  // to keep, render anew and insert.
  site.upload("/index.md", "# Home\n\nFirst.\n\nSecond, on disk.\n\nThird.\n");
  site.build();
  // The second round checks the page after another build of the same source, as a pushed edit must
  // not last for just one build.
  for (int build = 0; build < 2; ++build) {
    const std::string rebuilt = site.site_page("index.html");
    EXPECT_NE(rebuilt.find("<p>First, <b>edited</b>.</p>"), std::string::npos) << rebuilt;
    EXPECT_NE(rebuilt.find("<p>Second, on disk.</p>"), std::string::npos) << rebuilt;
    EXPECT_NE(rebuilt.find("<p>Third.</p>"), std::string::npos) << rebuilt;
    site.build();
  }

  // Once its chunk changes, the build renders it anew.
  site.upload("/index.md", "# Home\n\nFirst, changed.\n\nSecond, on disk.\n\nThird.\n");
  site.build();
  EXPECT_NE(site.site_page("index.html").find("<p>First, changed.</p>"), std::string::npos);
}

// What a pushed element was made on is kept with the service's state: a
// build after a restart keeps an edit pushed over a disk edit of its block.
TEST(FakeServiceStateTest, APushedElementOutlivesARestartOfTheService) {
  TempDir folder;
  const FakeServiceOptions options{.state_folder = folder.path(), .render_builds = true};
  // Kept outside the block because the second service must accept the token that the first one
  // issued.
  std::string token;
  {
    FakeService first(options);
    token = first.issue_tokens("site@example.com").access_token;
    SiteClient site(first.url(), token);
    site.upload("/index.md", "# Home\n\nFirst.\n");
    site.build();
    // Uploaded but not built: the page still shows "First." while its source already says
    // something else. The push below is thus made over the newer source.
    site.upload("/index.md", "# Home\n\nFirst, on disk.\n");
    std::string home = site.site_page("index.html");
    const std::string first_block = "<p>First.</p>";
    ASSERT_NE(home.find(first_block), std::string::npos) << home;
    site.push_site_page("index.html", home.replace(home.find(first_block), first_block.size(), "<p>Typed.</p>"));
  }
  FakeService second(options);
  SiteClient site(second.url(), token);
  // The source differs from what the last build rendered. Only the record of what the pushed
  // element was made on tells this build to keep "Typed." instead of rendering the paragraph anew.
  site.build();
  const std::string rebuilt = site.site_page("index.html");
  EXPECT_NE(rebuilt.find("<p>Typed.</p>"), std::string::npos) << rebuilt;
}

// The sample site's Tailwind classes style the pages visitors see, as they
// do in the editor's canvas; the stored page stays as it was.
TEST(FakeServiceStylesTest, PagesServedToVisitorsCarryTheStylesOfTheirClasses) {
  FakeService fake(FakeServiceOptions{.page_styles = TAVIO_PAGE_STYLES_PROGRAM});
  // Makes the account whose id forms the visitor's address below.
  fake.issue_tokens("site@example.com");
  // The second class contains "</style>" as text. Copied unchanged into the compiled styles, it
  // would end the style element early and spill the rest into the page.
  const std::string stored =
      "<!doctype html><html><head><title>T</title></head><body><h1 class=\"text-4xl font-bold\">Hi</h1>"
      "<p class=\"content-['</style>']\">x</p></body></html>";
  fake.set_site_page("index.html", stored);
  httplib::Client visitor(fake.url());
  visitor.set_read_timeout(kWaitCeiling);  // the compiler starts a program of its own
  auto served = visitor.Get("/sites/user-1/");
  ASSERT_TRUE(served && served->status == 200);
  const std::string& page = served->body;
  const auto style = page.find("<style data-tavio-tailwind>");
  ASSERT_NE(style, std::string::npos) << page;
  EXPECT_LT(style, page.find("</head>"));
  // Line break and indentation are matched as well, so this depends on the styles being served in
  // the compiler's indented form.
  EXPECT_NE(page.find(".text-4xl {\n    font-size: var(--text-4xl);"), std::string::npos) << page;
  EXPECT_NE(page.find("font-weight: var(--font-weight-bold);"), std::string::npos) << page;
  // The style element ends only where it was put.
  EXPECT_EQ(page.find("</style>"), page.find("</style></head>"));
  // The styles are added while serving; what the owner reads and syncs is still the page as it was
  // set.
  EXPECT_EQ(fake.site_pages().at("index.html"), stored);
}

// A second service on a port one already listens on would answer half of
// the requests with sessions of its own.
TEST(FakeServicePortTest, APortInUseIsRefused) {
  // The constructor of the second service has to throw. If it returns, the line after it reports
  // the failure, and any other kind of exception fails the test by leaving it.
  FakeService first;
  try {
    FakeService second(FakeServiceOptions{.port = first.port()});
    ADD_FAILURE() << "a second service bound " << first.url();
  } catch (const std::runtime_error& refused) {
    EXPECT_EQ(std::string(refused.what()), "fake service: cannot bind to 127.0.0.1:" + std::to_string(first.port()));
  }
  // The 401 is a real answer of the route to a request without a token, so the first service still
  // serves after the failed attempt.
  EXPECT_EQ(httplib::Client(first.url()).Get("/api/sync/subdomain")->status, 401);
}

// Default options leave render_builds off: the build request is kept in the list, but no page
// appears.
TEST(FakeServiceBuildTest, ABuildOfTheTestsServiceIsOnlyRecorded) {
  FakeService fake;
  SiteClient site(fake.url(), fake.issue_tokens("site@example.com").access_token);
  site.upload("/index.md", "# Home\n");
  site.build();
  EXPECT_TRUE(fake.site_pages().empty());
  EXPECT_EQ(fake.build_requests().size(), 1u);
}

TEST(FakeServiceStateTest, ARestartWithTheSameFolderKeepsAccountsTokensFilesPagesAndBuilds) {
  TempDir folder;
  std::string token;
  std::string job;
  {
    FakeService first(FakeServiceOptions{.state_folder = folder.path(), .render_builds = true});
    httplib::Client client(first.url());
    // Signs up through the route, as the later login needs a password and issue_tokens() takes
    // none.
    auto signup = client.Post("/api/auth/signup", R"({"email":"keep@example.com","password":"long enough"})",
                              "application/json");
    ASSERT_EQ(signup->status, 201);
    token = data_of(parse(signup->body)).find("access_token")->as_string();
    SiteClient site(first.url(), token);
    site.upload("/index.md", "# Kept\n");
    site.upload("/logo.png", kPng);
    job = site.build();
    ASSERT_EQ(client.Post("/api/sync/claim-subdomain", {{"Authorization", "Bearer " + token}},
                          R"({"subdomain":"kept"})", "application/json")
                  ->status,
              200);
    // They hold passwords and tokens.
    for (const char* file : {"state.db", "state.db-wal"}) {
      // Read and write for the owner and nothing for anyone else. It has to be checked while the
      // service runs, because SQLite normally removes the -wal file when the last connection
      // closes.
      EXPECT_EQ(std::filesystem::status(folder / file).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
          << file;
    }
  }

  FakeService second(FakeServiceOptions{.state_folder = folder.path(), .render_builds = true});
  httplib::Client client(second.url());
  EXPECT_EQ(client.Post("/api/auth/login", R"({"email":"keep@example.com","password":"long enough"})",
                        "application/json")
                ->status,
            200);
  // Uses the access token from before the restart, so each call made through this client also
  // shows that tokens are kept.
  SiteClient site(second.url(), token);
  json::Value files = *site.get("/api/sync/manifest").find("files");
  ASSERT_EQ(files.as_array().size(), 2u);
  EXPECT_TRUE(second.file("/logo.png")->content == kPng);
  EXPECT_EQ(second.file("/index.md")->content, "# Kept\n");
  EXPECT_NE(site.get("/api/sync/site-page?path=index.html").find("html")->as_string().find("Kept"), std::string::npos);
  EXPECT_EQ(site.get("/api/sync/chunk-manifest").find("manifest")->find("buildId")->as_string(), job);
  EXPECT_EQ(site.get("/api/sync/subdomain").find("subdomain")->as_string(), "kept");
  // No build has run in this service, so the id it publishes can only come from the kept record of
  // the last build.
  auto published = client.Post("/api/sync/publish", {{"Authorization", "Bearer " + token}}, "", "application/json");
  EXPECT_EQ(data_of(parse(published->body)).find("build_id")->as_string(), job);
  // New ids do not repeat the old ones.
  EXPECT_NE(second.issue_tokens("keep@example.com").access_token, token);
  // A sync of the same files has nothing to upload.
  json::Value stats = *site.put_all({{"/index.md", "# Kept\n"}, {"/logo.png", kPng}}).find("stats");
  // Both hashes match what was kept, so the batch hands out no address.
  EXPECT_EQ(stats.find("unchanged")->as_i64(), 2);
  EXPECT_EQ(stats.find("uploaded")->as_i64(), 0);
}

TEST(FakeServiceStateTest, AnUnreadableStateFileIsMovedAsideAndTheServiceStartsEmpty) {
  struct Case {
    std::string name;
    std::string state_json;
  };
  // Text cut off in the middle, valid JSON without the needed fields, and two complete states that
  // go wrong only at the blob: one names a file that does not exist, the other a path that leads
  // out of the folder instead of a hash.
  const Case cases[] = {
      {"not JSON", "{\"next_id\": 3, "},
      {"a missing field", R"({"next_id":3})"},
      {"a blob that is not there",
       R"({"next_id":3,"first_user_id":"user-1","accounts":{},"access_tokens":{},"refresh_tokens":{},)"
       R"("pending_uploads":{},"sites":{"user-1":{"files":{"/a.md":{"blob":")" + std::string(64, 'a') +
           R"(","sha256":"x","content_type":"t","uploaded_at":1}},"site":{"structure":null,)"
           R"("chunk_manifest_json":"","html_pages":{},"site_pages":{},"components":{},"craft_config":"",)"
           R"("baseline_files":0,"subdomain":null,"custom_domain":null,"last_build":null,"builds":0}}}})"},
      {"a blob name that is a path",
       R"({"next_id":3,"first_user_id":"user-1","accounts":{},"access_tokens":{},"refresh_tokens":{},)"
       R"("pending_uploads":{},"sites":{"user-1":{"files":{"/a.md":{"blob":"../../etc/passwd",)"
       R"("sha256":"x","content_type":"t","uploaded_at":1}},"site":{"structure":null,)"
       R"("chunk_manifest_json":"","html_pages":{},"site_pages":{},"components":{},"craft_config":"",)"
       R"("baseline_files":0,"subdomain":null,"custom_domain":null,"last_build":null,"builds":0}}}})"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    folder.write("state.json", c.state_json);
    ::testing::internal::CaptureStderr();
    {
      FakeService fake(FakeServiceOptions{.state_folder = folder.path()});
      EXPECT_TRUE(fake.files().empty()) << c.name;
      // A 401 shows two things at once: the service answers requests, and no account was taken
      // from the broken file.
      EXPECT_EQ(httplib::Client(fake.url())
                    .Post("/api/auth/login", R"({"email":"a@b.c","password":"whatever1"})", "application/json")
                    ->status,
                401)
          << c.name;
    }
    // Read after the block has closed, so it also holds what the service wrote while stopping.
    // This ends the capture begun above, which has to happen once in each turn.
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::filesystem::path aside = folder / "state.json.corrupt";
    EXPECT_NE(said.find("State file " + (folder / "state.json").string() + " cannot be read"), std::string::npos)
        << c.name << ": " << said;
    EXPECT_NE(said.find("moved it to " + aside.string()), std::string::npos) << c.name << ": " << said;
    std::ifstream kept(aside);
    // The file is moved, not rewritten: its bytes are still there for someone to look at.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.state_json) << c.name;
  }
}

// The second service starts from loaded state and then deletes, replaces and adds. The third shows
// whether such changes are saved as well as those made on an empty folder.
TEST(FakeServiceStateTest, ChangesMadeAfterARestartOutliveTheNextOne) {
  TempDir folder;
  const FakeServiceOptions options{.state_folder = folder.path()};
  std::string token;
  {
    FakeService first(options);
    token = first.issue_tokens("keep@example.com").access_token;
    SiteClient site(first.url(), token);
    site.upload("/a.png", "first");
    site.upload("/b.png", "second");
    site.post("/api/sync/claim-subdomain", R"({"subdomain":"before"})");
    site.push_site_page("gone.html", "<p>gone</p>");
  }
  {
    FakeService second(options);
    SiteClient site(second.url(), token);
    site.post("/api/sync/delete", R"({"path":"/a.png"})");
    site.upload("/b.png", "second, changed");
    site.upload("/c.png", "third");
    site.post("/api/sync/claim-subdomain", R"({"subdomain":"after"})");
    // Has to come before the push below, which would otherwise be deleted with the old page.
    site.post("/api/sync/delete-site-pages", "{}");
    site.push_site_page("index.html", "<p>pushed</p>");
  }
  FakeService third(options);
  // Reduced to path and content, because upload times differ from run to run. Comparing the whole
  // map also catches a deleted file that came back.
  std::map<std::string, std::string> held;
  for (const auto& [path, file] : third.files()) held[path] = file.content;
  EXPECT_EQ(held, (std::map<std::string, std::string>{{"/b.png", "second, changed"}, {"/c.png", "third"}}));
  EXPECT_EQ(third.subdomain(), "after");
  EXPECT_EQ(third.site_pages(), (std::map<std::string, std::string>{{"index.html", "<p>pushed</p>"}}));
}

// Earlier services kept the files in a table keyed by user id and path; a
// service started on such a folder holds them, and changes them as its own.
TEST(FakeServiceStateTest, FilesKeptByAnEarlierServiceAreTakenOver) {
  TempDir folder;
  const FakeServiceOptions options{.state_folder = folder.path()};
  {
    // Writes the old table by hand. The block closes the connection before a service opens the
    // same database.
    auto conn = db::Connection::open((folder / "state.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute_batch(
        "CREATE TABLE files (user_id TEXT NOT NULL, path TEXT NOT NULL, blob TEXT NOT NULL, sha256 TEXT NOT NULL, "
        "content_type TEXT NOT NULL, uploaded_at INTEGER NOT NULL, PRIMARY KEY (user_id, path)) WITHOUT ROWID"));
    for (const char* content : {"kept", "replaced", "deleted"}) {
      const std::string hash = sha256_hex(content);
      // The hash fills two columns, the name of the blob and the file's sha256, and the bytes go
      // to blobs/ under that same name.
      ASSERT_TRUE(conn->execute("INSERT INTO files VALUES ('', ?, ?, ?, 'image/png', 7)",
                                std::string("/") + content + ".png", hash, hash));
      folder.write("blobs/" + hash, content);
    }
  }
  {
    FakeService first(options);
    std::map<std::string, std::string> held;
    for (const auto& [path, file] : first.files()) held[path] = file.content;
    EXPECT_EQ(held, (std::map<std::string, std::string>{
                        {"/deleted.png", "deleted"}, {"/kept.png", "kept"}, {"/replaced.png", "replaced"}}));
    // The files were taken over before there was an account. The first account made gets them, so
    // its client can replace and delete them.
    SiteClient site(first.url(), first.issue_tokens("keep@example.com").access_token);
    site.upload("/replaced.png", "new bytes");
    site.post("/api/sync/delete", R"({"path":"/deleted.png"})");
  }
  FakeService second(options);
  std::map<std::string, std::string> held;
  for (const auto& [path, file] : second.files()) held[path] = file.content;
  // The replaced and the deleted file would show their old state here if the old table were taken
  // over a second time.
  EXPECT_EQ(held, (std::map<std::string, std::string>{{"/kept.png", "kept"}, {"/replaced.png", "new bytes"}}));
}

// An address is good in the service that gave it alone: one given before a
// restart is refused after it, though the service has given others since,
// and none of its bytes are kept.
TEST(FakeServiceStateTest, AnUploadAddressGivenBeforeARestartIsRefusedAfterIt) {
  TempDir folder;
  const FakeServiceOptions options{.state_folder = folder.path()};
  std::string token;
  std::string stale;
  {
    FakeService first(options);
    token = first.issue_tokens("stale@example.com").access_token;
    // The address is requested but left unused, so at the restart it is still open.
    stale = SiteClient(first.url(), token).upload_address("/a.png", "old bytes");
  }
  FakeService second(options);
  const std::string fresh = SiteClient(second.url(), token).upload_address("/b.png", "new bytes");
  httplib::Client storage(second.url());
  EXPECT_EQ(storage.Put(stale, "old bytes", "application/octet-stream")->status, 403);
  EXPECT_EQ(storage.Put(fresh, "new bytes", "application/octet-stream")->status, 200);
  std::map<std::string, std::string> held;
  for (const auto& [path, file] : second.files()) held[path] = file.content;
  // Only the upload to the fresh address is held; "/a.png" is missing altogether, not stored as an
  // empty file.
  EXPECT_EQ(held, (std::map<std::string, std::string>{{"/b.png", "new bytes"}}));
}

// Opened in binary so that bytes compare exactly. A file that does not exist reads as an empty
// string, which fails the comparisons with the non-empty texts expected here.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FakeServiceStateTest, AStateFileOfAnEarlierServiceIsTakenInOnceAndRenamed) {
  TempDir folder;
  // The length is given because the bytes contain a zero, at which the string would otherwise end:
  // four bytes, the zero and two more make 7.
  const std::string bytes("\x89PNG\0\x01\x02", 7);
  const std::string blob = sha256_hex(bytes);
  folder.write("blobs/" + blob, bytes);
  // Everything needed to use the service afterwards is in it: an account with its password, an
  // access token, a file whose blob was written above, a page and a subdomain.
  const std::string state_json =
      R"({"next_id":5,"first_user_id":"user-1",)"
      R"("accounts":{"old@example.com":{"password":"long enough","user_id":"user-1"}},)"
      R"("access_tokens":{"access-2":{"email":"old@example.com","expires_at":4102444800}},)"
      R"("refresh_tokens":{"refresh-3":{"email":"old@example.com","expired":false}},"pending_uploads":{},)"
      R"("sites":{"user-1":{"files":{"/logo.png":{"blob":")" + blob + R"(","sha256":")" + blob +
      R"(","content_type":"image/png","uploaded_at":7}},"site":{"structure":null,"chunk_manifest_json":"",)"
      R"("html_pages":{},"site_pages":{"index.html":{"content":"<p>old</p>","modified_at":3}},"components":{},)"
      R"("craft_config":"","baseline_files":0,"subdomain":"old-site","custom_domain":null,"last_build":null,)"
      R"("builds":0}}}})";
  folder.write("state.json", state_json);

  // The second start reads what the first took in; the third finds a state
  // file beside it, as one whose renaming was cut short, and leaves it unread.
  for (int start = 0; start < 3; ++start) {
    // This text lacks almost all fields. Were it read, the start would lose the account and the
    // files that the checks below expect.
    if (start == 2) folder.write("state.json", R"({"next_id":1})");
    FakeService fake(FakeServiceOptions{.state_folder = folder.path()});
    EXPECT_TRUE(fake.is_valid_access_token("access-2")) << start;
    EXPECT_EQ(httplib::Client(fake.url())
                  .Post("/api/auth/login", R"({"email":"old@example.com","password":"long enough"})",
                        "application/json")
                  ->status,
              200)
        << start;
    ASSERT_TRUE(fake.file("/logo.png")) << start;
    EXPECT_EQ(fake.file("/logo.png")->content, bytes) << start;
    EXPECT_EQ(fake.site_pages(), (std::map<std::string, std::string>{{"index.html", "<p>old</p>"}})) << start;
    EXPECT_EQ(fake.subdomain(), "old-site") << start;
    // Gone after each start, also after the third, which moves the file away without reading it.
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json")) << start;
  }
  EXPECT_EQ(file_text(folder / "state.json.imported"), state_json);
  // The second file gets a number after its name, so the one renamed first is not overwritten.
  EXPECT_EQ(file_text(folder / "state.json.imported.1"), R"({"next_id":1})");
}

TEST(FakeServiceStateTest, AStateDatabaseThatCannotBeOpenedIsMovedAsideWithItsLogAndTheServiceStartsEmpty) {
  struct Case {
    std::string name;
    // Fills the folder before the service starts. An ASSERT inside ends only this function, not
    // the test.
    std::function<void(const TempDir&)> make;
  };
  const std::string garbage(4096, 'x');
  const Case cases[] = {
      {"not a database",
       [&](const TempDir& folder) {
         // The log and shared-memory files have to move along with the database. Left behind, they
         // would lie beside the new state.db under the very names SQLite uses for its own.
         folder.write("state.db", garbage);
         folder.write("state.db-wal", "log");
         folder.write("state.db-shm", "shared");
       }},
      {"a field that does not read",
       [](const TempDir& folder) {
         // A proper database that opens without trouble, but next_id holds a JSON string where a
         // number is needed, so the failure comes only when the state is read.
         auto db = fake::StateDb::open(folder / "state.db");
         ASSERT_TRUE(db);
         ASSERT_TRUE(db->write({.fields = {{"service", "next_id", R"("not a number")"}}}));
       }},
  };
  for (const Case& c : cases) {
    TempDir folder;
    c.make(folder);
    // Taken after the case has closed its database and before the service touches the folder, so
    // it holds the bytes that must turn up in the moved file.
    const std::string before = file_text(folder / "state.db");
    ::testing::internal::CaptureStderr();
    {
      FakeService fake(FakeServiceOptions{.state_folder = folder.path()});
      EXPECT_TRUE(fake.files().empty()) << c.name;
      SiteClient(fake.url(), fake.issue_tokens("new@example.com").access_token).upload("/a.png", "new");
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::filesystem::path aside = folder / "state.db.corrupt";
    EXPECT_NE(said.find("State database " + (folder / "state.db").string() + " cannot be opened"), std::string::npos)
        << c.name << ": " << said;
    EXPECT_NE(said.find("moved it to " + aside.string()), std::string::npos) << c.name << ": " << said;
    EXPECT_EQ(file_text(aside), before) << c.name;
    // The other case writes no such files itself, so there is nothing to compare for it.
    if (c.name == "not a database") {
      EXPECT_EQ(file_text(folder / "state.db.corrupt-wal"), "log");
      EXPECT_EQ(file_text(folder / "state.db.corrupt-shm"), "shared");
    }
    // The database made in its place keeps what comes after.
    FakeService again(FakeServiceOptions{.state_folder = folder.path()});
    // The upload came after the bad database was moved away, so finding it after a restart shows
    // that the new one is written to disk and can be opened again.
    ASSERT_TRUE(again.file("/a.png")) << c.name;
    EXPECT_EQ(again.file("/a.png")->content, "new") << c.name;
  }
}

// The service as its own program, killed with SIGKILL while a client uploads
// to it one file after another.
TEST(FakeServiceStateTest, AKilledServiceKeepsEveryUploadItAnsweredAndTheNextSyncCompletesTheFolder) {
  TempDir folder;
  // The program prints its address once it is listening, so reading that first line also waits
  // until it is ready. If it ends without a line, the address is empty, which the test checks
  // after the first start.
  auto start = [&folder] {
    auto service = std::make_unique<ChildProcess>(TAVIO_FAKE_SERVICE_PROGRAM,
                                                  std::vector<std::string>{"--state", folder.path().string()},
                                                  std::vector<std::string>{});
    std::string url = service->next_stdout_line().value_or("");
    return std::pair(std::move(service), std::move(url));
  };
  std::map<std::string, std::string> files;
  for (int i = 0; i < 400; ++i) {
    // Between 1 and 50 zero bytes follow the number, so sizes vary and the content is binary. The
    // number makes all 400 contents different, and with them their hashes.
    std::string bytes = "image " + std::to_string(i) + std::string(1 + i % 50, '\0');
    files["/img/" + std::to_string(i) + ".png"] = std::move(bytes);
  }

  auto [service, first_url] = start();
  const std::string url = first_url;
  ASSERT_FALSE(url.empty());
  auto signup = httplib::Client(url).Post("/api/auth/signup", R"({"email":"kill@example.com","password":"long enough"})",
                                          "application/json");
  ASSERT_TRUE(signup && signup->status == 201);
  const json::Value tokens = data_of(parse(signup->body));
  const std::string token = tokens.find("access_token")->as_string();
  const std::string user_id = tokens.find("user_id")->as_string();

  // Asks which of the files the service wants and maps their paths to addresses without the host.
  // Files it already holds get no upload_url and are left out, so an empty map means that
  // everything is there.
  auto upload_addresses = [&](const std::string& service_url) {
    std::map<std::string, std::string> addresses;
    const json::Value batch = SiteClient(service_url, token).put_all(files);
    for (const auto& result : batch.find("results")->as_array()) {
      if (const json::Value* address = result.find("upload_url")) {
        addresses[result.find("path")->as_string()] = address->as_string().substr(service_url.size());
      }
    }
    return addresses;
  };
  auto addresses = upload_addresses(url);
  ASSERT_EQ(addresses.size(), files.size());
  // Written by the uploader thread and read by the test only after join(), so it needs no lock.
  // While the thread runs, the test looks at the atomic counter alone.
  std::vector<std::string> answered;
  std::atomic<std::size_t> answered_count{0};
  std::thread uploader([&files, &answered, &answered_count, &addresses, &url] {
    httplib::Client storage(url);
    for (const auto& [path, address] : addresses) {
      auto put = storage.Put(address, files.at(path), "image/png");
      // Once the service is killed the next PUT gets no answer and the thread ends. A path is
      // added only after its 200, so the list holds just the uploads the service confirmed.
      if (!put || put->status != 200) return;
      answered.push_back(path);
      ++answered_count;
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + kWaitCeiling;
  // Waits for 100 of the 400 uploads, so that the kill falls in the middle of the work. The
  // deadline keeps the test from hanging if uploads stop.
  while (answered_count < files.size() / 4 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  // SIGKILL cannot be caught: no destructor runs and nothing is flushed, so only what was already
  // written for each answer can survive.
  service->send_signal(SIGKILL);
  // The process must be gone before another one opens the same folder.
  service->wait();
  uploader.join();
  // If all uploads had been answered before the kill, the test would say nothing about interrupted
  // ones.
  ASSERT_LT(answered.size(), files.size()) << "the service was killed only after the last upload";

  auto [restarted, restarted_url] = start();
  const std::string new_url = restarted_url;
  httplib::Client visitor(new_url);
  // Compares the bytes that a visitor gets, so a file that is listed but whose content was lost or
  // cut short fails too.
  auto held = [&](const std::string& path) {
    auto served = visitor.Get("/sites/" + user_id + path);
    return served && served->status == 200 && served->body == files.at(path);
  };
  for (const std::string& path : answered) EXPECT_TRUE(held(path)) << path;

  // The next sync uploads what the service does not hold, and then it holds everything.
  auto missing = upload_addresses(new_url);
  // At most, not exactly: with 120 answered, up to 280 may be missing, but an upload can have been
  // stored just before the kill without its answer getting out.
  EXPECT_LE(missing.size(), files.size() - answered.size());
  httplib::Client storage(new_url);
  for (const auto& [path, address] : missing) {
    auto put = storage.Put(address, files.at(path), "image/png");
    ASSERT_TRUE(put && put->status == 200) << path;
  }
  for (const auto& [path, bytes] : files) EXPECT_TRUE(held(path)) << path;
  // One more batch of the same files gets no address at all, so the folder is complete.
  EXPECT_TRUE(upload_addresses(new_url).empty());
  // These words belong to the message printed when a database is moved aside. Their absence shows
  // that the restarted service went on with the old database instead of starting empty.
  EXPECT_EQ(restarted->stderr_seen().find("cannot be opened"), std::string::npos) << restarted->stderr_seen();
}

}  // namespace
}  // namespace tavio::testing
