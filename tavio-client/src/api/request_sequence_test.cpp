/*
 * Runs ApiClient against a test service and checks which requests it sends, in what order, and
 * what remains in memory and on disk afterwards. Scripts queue answers for a method and route and
 * are used up in order; a request without one gets the service's own answer. The journal records
 * what arrived. Credentials are stored before the client is made, because construction reads the
 * file. The cases cover token renewal, the single resend after a 401, error texts, concurrent
 * callers and a credentials file that cannot be written.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <thread>

#include "auth/auth_error.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "base/log.h"
#include "client_test_support.h"

namespace tavio::api {
namespace {

using testing::Hold;
using testing::Reply;
using testing::Script;

// The empty journal matters as much as the message: each call must give up before it reaches the
// network, the explicit refresh included.
TEST_F(ApiClientTest, NotAuthenticatedSendsNothing) {
  ApiClient client = make_client();
  ASSERT_FALSE(client.is_authenticated());
  std::vector<Error> errors;
  errors.push_back(client.access_token().error());
  errors.push_back(client.get_manifest().error());
  errors.push_back(client.batch({}).error());
  errors.push_back(client.publish().error());
  errors.push_back(client.get_subdomain().error());
  errors.push_back(client.ensure_user_id().error());
  errors.push_back(client.refresh_token().error());
  for (const Error& e : errors) EXPECT_EQ(e.message(), "Not authenticated");
  EXPECT_TRUE(service_.journal().empty());
}

TEST_F(ApiClientTest, BaseUrlLosesItsTrailingSlashes) {
  store_signed_in();
  // A slash left on the base URL would show up as a doubled slash in the recorded target.
  for (const std::string suffix : {"", "/", "///"}) {
    ApiClient client = make_client(service_.url() + suffix);
    EXPECT_EQ(client.base_url(), service_.url());
    // The service lives through all rounds, so the previous round's request has to go before the
    // count below.
    service_.clear_journal();
    ASSERT_TRUE(client.get_status());
    ASSERT_EQ(service_.journal().size(), 1u);
    EXPECT_EQ(service_.journal()[0].target, "/api/status");
  }
}

TEST_F(ApiClientTest, UnreadableCredentialsFailConstruction) {
  testing::TempDir other;
  other.write("credentials.json", "{not json");
  // Calls create directly because make_client returns a plain ApiClient and could not hand back
  // the failure.
  auto client = ApiClient::create(service_.url(), other / "credentials.json");
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message(), "Failed to parse credentials");
}

// The expected sequence is request, refresh, same request again, three entries in the journal.
TEST_F(ApiClientTest, FirstUnauthorizedRefreshesOnceAndResends) {
  StoredCredentials before = store_signed_in();
  ApiClient client = make_client();
  // One scripted 401 covers the first request only; the resend is answered by the service itself.
  service_.script("GET", "/api/sync/subdomain", answer(401));
  log::Capture capture;

  auto subdomain = client.get_subdomain();
  ASSERT_TRUE(subdomain) << subdomain.error().chain();
  auto sent = service_.journal();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].path, "/api/sync/subdomain");
  EXPECT_EQ(sent[1].path, "/api/auth/refresh");
  // The refresh identifies itself by the refresh token in its body, not by the access token that
  // was just refused.
  EXPECT_EQ(sent[1].header("Authorization"), std::nullopt);
  EXPECT_EQ(sent[1].body, R"({"refreshToken":")" + before.tokens.refresh_token + R"("})");
  EXPECT_EQ(sent[2].path, "/api/sync/subdomain");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + before.tokens.access_token);
  // A differing header shows that the resend was built anew with the fresh token and not replayed
  // as it was.
  EXPECT_NE(sent[2].header("Authorization"), sent[0].header("Authorization"));
  EXPECT_TRUE(capture.contains(log::Level::Warn, kApiLog, "Got 401, attempting token refresh"));
  EXPECT_NE(on_disk()->tokens.access_token, before.tokens.access_token);
}

// After a refresh that worked, a second refusal is final whether it is 401 or 403: no third
// attempt and no second refresh.
TEST_F(ApiClientTest, StillRefusedAfterRefreshIsFatalAndKeepsCredentials) {
  for (int second : {401, 403}) {
    store_signed_in();
    ApiClient client = make_client();
    service_.clear_journal();
    service_.script("POST", "/api/sync/publish", answer(401));
    // The second script answers the resend. The refresh in between has none and succeeds.
    service_.script("POST", "/api/sync/publish", answer(second, "no"));
    log::Capture capture;

    auto published = client.publish();
    ASSERT_FALSE(published);
    EXPECT_TRUE(is_fatal_auth_error(published.error()));
    EXPECT_EQ(published.error().message(), "Session expired. Please run `tavio login` again.");
    EXPECT_EQ(service_.journal("POST", "/api/sync/publish").size(), 2u);
    EXPECT_EQ(service_.journal("POST", "/api/auth/refresh").size(), 1u);
    // Unlike a refused refresh token, this failure does not sign the user out. The pair obtained
    // by the refresh stays on disk and is still valid at the service.
    EXPECT_TRUE(client.is_authenticated());
    ASSERT_TRUE(on_disk());
    EXPECT_TRUE(service_.is_valid_access_token(on_disk()->tokens.access_token));
    const std::string expected = "Still got " + std::to_string(second) +
                                 (second == 401 ? " Unauthorized" : " Forbidden") +
                                 " after token refresh, authentication is broken";
    EXPECT_TRUE(capture.contains(log::Level::Warn, kApiLog, expected)) << expected;
  }
}

// Only a 401 on the first try starts a refresh. The number of scripts in a row is also the number
// of component requests expected, so an extra retry would be noticed.
TEST_F(ApiClientTest, AnswersOtherThanFirstUnauthorizedAreNotRetried) {
  struct Case {
    std::vector<Script> scripts;
    std::string expected;
    std::size_t refreshes;
  };
  // In the third row the resend fails with 500, which is reported like an ordinary failure and not
  // as an expired session. The last two rows differ only in `data`: without it the envelope does
  // not decode, so its error text "E" is never seen.
  const Case cases[] = {
      {{answer(403, "denied")}, "Request failed: 403 Forbidden - denied", 0},
      {{answer(500)}, "Request failed: 500 Internal Server Error - ", 0},
      {{answer(401), answer(500, "down")}, "Request failed: 500 Internal Server Error - down", 1},
      {{answer(204)}, "error decoding response body", 0},
      {{answer(200, R"({"success":false,"data":{"files":[]}})")}, "API error: Unknown error", 0},
      {{answer(200, R"({"success":false,"error":"E","data":{"files":[]}})")}, "API error: E", 0},
      {{answer(200, R"({"success":false,"error":"E"})")}, "error decoding response body", 0},
  };
  // One client serves all rows, since none of these failures signs it out.
  ApiClient client = signed_in_client();
  for (const Case& c : cases) {
    service_.clear_journal();
    for (const Script& s : c.scripts) service_.script("GET", "/api/sync/components", s);
    auto listed = client.list_components();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message(), c.expected);
    EXPECT_EQ(service_.journal("POST", "/api/auth/refresh").size(), c.refreshes) << c.expected;
    EXPECT_EQ(service_.journal("GET", "/api/sync/components").size(), c.scripts.size()) << c.expected;
  }
  // A 201 with a good envelope is accepted here, whereas the refresh call treats 201 as a failure.
  service_.script("GET", "/api/sync/components", answer(201, R"({"success":true,"data":{"files":[]}})"));
  EXPECT_TRUE(client.list_components());
}

// A failed answer's body goes into the error text as text: bytes that are
// not UTF-8 are replaced, so the text can be written as JSON or logged.
TEST_F(ApiClientTest, FailedAnswerBodiesBecomeValidText) {
  // The byte E9 is é in Latin-1 but an unfinished sequence in UTF-8. EF BF BD is the UTF-8 form of
  // the replacement character U+FFFD.
  const std::string latin1 = "caf\xE9";
  const std::string replaced = "caf\xEF\xBF\xBD";
  ApiClient client = signed_in_client();

  service_.script("GET", "/api/sync/components", answer(500, latin1));
  auto listed = client.list_components();
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().message(), "Request failed: 500 Internal Server Error - " + replaced);

  // Request, refresh, login and upload word their failures differently, so each is given the same
  // bad byte.
  service_.script("POST", "/api/auth/refresh", answer(500, latin1));
  auto refreshed = client.refresh_token();
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().message(), "Server error: 500 Internal Server Error: " + replaced);

  service_.script("POST", "/api/auth/login", answer(403, latin1));
  auto signed_in = client.login(kEmail, kPassword);
  ASSERT_FALSE(signed_in);
  EXPECT_EQ(signed_in.error().message(), "Server error: 403 Forbidden: " + replaced);

  auto file = dir_.write("site/a.txt", "hello");
  service_.script("PUT", "/upload/one", answer(403, latin1));
  auto uploaded = client.upload_file(service_.url() + "/upload/one", file, "h", sha256_hex("hello"));
  ASSERT_FALSE(uploaded);
  EXPECT_EQ(uploaded.error().message(), "File upload failed: 403 Forbidden - " + replaced);
}

// Gives a fixed text on success, so an unexpected success shows up as a plain mismatch and error()
// is not called on a result that has none. chain() is used so that a long body hidden in a deeper
// cause would be caught too.
template <class T>
std::string failure_text(const Result<T>& result) {
  return result ? std::string("no failure") : result.error().chain();
}

// A failed answer's body may be megabytes long: the error quotes its start.
TEST_F(ApiClientTest, LongFailedAnswerBodiesAreQuotedByTheirStart) {
  // The body has 1,048,576 bytes; the error must keep the first 256 and mark the cut with an
  // ellipsis.
  const std::string body(1 << 20, 'e');
  const std::string quoted = std::string(256, 'e') + "\u2026";
  ApiClient client = signed_in_client();
  auto file = dir_.write("site/a.txt", "hello");
  struct Case {
    const char* method;
    const char* route;
    // The calls return different result types; wrapping each one as a function that returns text
    // lets them share a table.
    std::function<std::string()> run;
    std::string expected;
  };
  const Case cases[] = {
      {"GET", "/api/sync/components", [&] { return failure_text(client.list_components()); },
       "Request failed: 500 Internal Server Error - " + quoted},
      {"POST", "/api/auth/refresh", [&] { return failure_text(client.refresh_token()); },
       "Server error: 500 Internal Server Error: " + quoted},
      {"POST", "/api/auth/login", [&] { return failure_text(client.login(kEmail, kPassword)); },
       "Server error: 500 Internal Server Error: " + quoted},
      {"PUT", "/upload/one",
       [&] { return failure_text(client.upload_file(service_.url() + "/upload/one", file, "h", sha256_hex("hello"))); },
       "File upload failed: 500 Internal Server Error - " + quoted},
  };
  for (const Case& c : cases) {
    service_.script(c.method, c.route, answer(500, body));
    EXPECT_EQ(c.run(), c.expected) << c.route;
  }
}

// A token with 60 seconds or less to live, or one already past its expiry, is renewed first. One
// with 90 seconds left, or with no known expiry, is used as it is.
TEST_F(ApiClientTest, TokenDueWithinAMinuteIsRenewedBeforeTheRequest) {
  struct Case {
    std::optional<std::uint64_t> expires_at;
    std::size_t refreshes;
  };
  // The exact one-second boundary is tested on TokenPair with a fixed clock;
  // here the real clock may tick between building the file and the request.
  for (const Case& c : {Case{in_seconds(59), 1}, Case{in_seconds(60), 1}, Case{in_seconds(-5), 1},
                        Case{in_seconds(90), 0}, Case{std::nullopt, 0}}) {
    ApiClient client = signed_in_client(c.expires_at);
    service_.clear_journal();
    ASSERT_TRUE(client.get_subdomain());
    auto sent = service_.journal();
    ASSERT_EQ(service_.journal("POST", "/api/auth/refresh").size(), c.refreshes);
    // The wanted request comes last in the journal, so a renewal must have gone ahead of it.
    EXPECT_EQ(sent.back().path, "/api/sync/subdomain");
  }
}

TEST_F(ApiClientTest, RefreshStoresTheNewPairWithItsExpiry) {
  service_.set_access_token_lifetime(std::chrono::seconds(3600));
  // Ten seconds left is inside the one-minute margin, so merely asking for the access token sets
  // off the refresh.
  StoredCredentials before = store_signed_in(in_seconds(10));
  ApiClient client = make_client();
  ASSERT_TRUE(client.access_token());

  auto after = on_disk();
  ASSERT_TRUE(after);
  EXPECT_NE(after->tokens.refresh_token, before.tokens.refresh_token);
  // The refresh replaces the tokens alone; the account's email and user id must survive the
  // rewrite of the file.
  EXPECT_EQ(after->email, before.email);
  EXPECT_EQ(after->user_id, before.user_id);
  ASSERT_TRUE(after->tokens.access_token_expires_at);
  // The expected expiry is computed after the refresh took place, so a few seconds of difference
  // are allowed.
  EXPECT_NEAR(static_cast<double>(*after->tokens.access_token_expires_at), static_cast<double>(in_seconds(3600)), 5);
}

// 401, 403 and 410 from the refresh route mean that the refresh token is no longer good: the
// account is cleared from memory and the file deleted.
TEST_F(ApiClientTest, RefusedRefreshTokenSignsOut) {
  struct Case {
    int status;
    std::string warning;
  };
  for (const Case& c : {Case{401, "Refresh token rejected (401 Unauthorized), clearing credentials"},
                        Case{403, "Refresh token rejected (403 Forbidden), clearing credentials"},
                        Case{410, "Refresh token expired, clearing credentials"}}) {
    // With five seconds left the refresh runs before the request, so a refusal keeps the component
    // request from being sent at all. Signing in again each round restores what the previous round
    // cleared.
    ApiClient client = signed_in_client(in_seconds(5));
    service_.clear_journal();
    service_.script("POST", "/api/auth/refresh", answer(c.status));
    log::Capture capture;

    auto listed = client.list_components();
    ASSERT_FALSE(listed);
    EXPECT_TRUE(is_fatal_auth_error(listed.error()));
    EXPECT_FALSE(client.is_authenticated());
    EXPECT_FALSE(std::filesystem::exists(credentials_path_));
    EXPECT_TRUE(service_.journal("GET", "/api/sync/components").empty());
    EXPECT_TRUE(capture.contains(log::Level::Warn, kApiLog, c.warning)) << c.warning;
  }
}

// The client still takes its access token for good, so one request goes out and comes back as 401.
// The refresh is then refused, and no resend may follow.
TEST_F(ApiClientTest, ExpiredRefreshTokenAfterUnauthorizedIsNotResent) {
  ApiClient client = signed_in_client();
  service_.expire_access_tokens();
  service_.expire_refresh_tokens();
  auto listed = client.list_components();
  ASSERT_FALSE(listed);
  EXPECT_TRUE(is_fatal_auth_error(listed.error()));
  EXPECT_EQ(service_.journal("GET", "/api/sync/components").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(credentials_path_));
}

// A refresh that fails without a refusal says nothing about the refresh token, so memory and file
// must both stay unchanged.
TEST_F(ApiClientTest, RefreshFailuresOtherThanRefusalKeepTheTokens) {
  struct Case {
    Script script;
    std::string expected;
  };
  // Only status 200 counts as a refreshed pair, hence the 201 row. In the third row the answer
  // carries tokens but `success` is false, and those tokens must not be stored.
  const Case cases[] = {
      {answer(201, "made"), "Server error: 201 Created: made"},
      {answer(500, "oops"), "Server error: 500 Internal Server Error: oops"},
      {answer(200, R"({"success":false,"data":{"access_token":"a","refresh_token":"r"}})"), "Server error: Unknown error"},
      {answer(200, R"({"success":false,"error":"nope","data":["a","r"]})"), "Server error: nope"},
      {answer(200, "{}"), "error decoding response body"},
  };
  StoredCredentials before = store_signed_in();
  ApiClient client = make_client();
  for (const Case& c : cases) {
    service_.script("POST", "/api/auth/refresh", c.script);
    auto refreshed = client.refresh_token();
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().message(), c.expected);
    // `before` is taken once, ahead of the loop, so a change made by an earlier row would show up
    // here too.
    EXPECT_EQ(on_disk(), before);
    EXPECT_TRUE(client.is_authenticated());
  }
}

// All callers find the token due at the same time; one refresh must serve them all.
TEST_F(ApiClientTest, ConcurrentCallersWithADueTokenShareOneRefresh) {
  ApiClient client = signed_in_client(in_seconds(5));
  // The hold keeps the refresh answer back until release(), which leaves the other callers time to
  // start a refresh of their own.
  auto hold = std::make_shared<Hold>();
  service_.script("POST", "/api/auth/refresh", Script{.hold = hold});

  constexpr int kCallers = 6;
  // Sized up front, so the vector never moves its elements. Each thread writes its own slot, and
  // the slots are read only after the joins, so no lock is needed.
  std::vector<Result<std::optional<std::string>>> results(kCallers, std::optional<std::string>());
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    // Every thread works on its own copy of the client. A single refresh in the journal therefore
    // shows that copies share their token state.
    ApiClient copy = client;
    callers.emplace_back([copy, &results, i] { results[i] = copy.get_subdomain(); });
  }
  ASSERT_TRUE(hold->wait_reached(1));
  // While the first refresh is held, no caller may start a second one.
  EXPECT_FALSE(service_.wait_for_requests("POST", "/api/auth/refresh", 2, std::chrono::milliseconds(300)));
  hold->release();
  for (auto& t : callers) t.join();

  for (const auto& r : results) EXPECT_TRUE(r) << r.error().chain();
  EXPECT_EQ(service_.journal("POST", "/api/auth/refresh").size(), 1u);
  EXPECT_TRUE(client.is_authenticated());
}

// Here the service has dropped the token while the client still trusts it, so the callers learn of
// it from their own 401 and not from the expiry.
TEST_F(ApiClientTest, ConcurrentUnauthorizedAnswersShareOneRefresh) {
  ApiClient client = signed_in_client();
  service_.expire_access_tokens();
  auto hold = std::make_shared<Hold>();
  service_.script("POST", "/api/auth/refresh", Script{.hold = hold});

  constexpr int kCallers = 4;
  std::vector<Result<std::vector<ComponentEntry>>> results(kCallers, std::vector<ComponentEntry>());
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) callers.emplace_back([&, i] { results[i] = client.list_components(); });
  // All four first requests must arrive before the refresh is let go. A caller starting later
  // would use the new token at once, and the total below would fall short of 8.
  ASSERT_TRUE(service_.wait_for_requests("GET", "/api/sync/components", kCallers));
  ASSERT_TRUE(hold->wait_reached(1));
  hold->release();
  for (auto& t : callers) t.join();

  for (const auto& r : results) EXPECT_TRUE(r) << r.error().chain();
  EXPECT_EQ(service_.journal("POST", "/api/auth/refresh").size(), 1u);
  // Four refused requests and four resends make 8.
  EXPECT_EQ(service_.journal("GET", "/api/sync/components").size(), 2u * kCallers);
}

TEST_F(ApiClientTest, EnsureUserIdAsksTheServiceOnce) {
  StoredCredentials credentials = store_signed_in();
  credentials.user_id.reset();
  // Overwrites the file with an account that has no user id, ahead of make_client, which loads it.
  ASSERT_TRUE(CredentialStore::save(credentials_path_, credentials));
  ApiClient client = make_client();

  // The second round must be answered from what the first one kept, so the journal holds one
  // status request.
  for (int call = 0; call < 2; ++call) {
    auto id = client.ensure_user_id();
    ASSERT_TRUE(id) << id.error().chain();
    EXPECT_EQ(*id, user_id_);
  }
  EXPECT_EQ(service_.journal("GET", "/api/status").size(), 1u);
  EXPECT_EQ(on_disk()->user_id, user_id_);

  credentials.user_id.reset();
  // The first half saved an id to the file. Saving the copy without one removes it again for the
  // second client.
  ASSERT_TRUE(CredentialStore::save(credentials_path_, credentials));
  ApiClient without_answer = make_client();
  // A successful answer whose user_id is null is still a failure for the caller, and nothing is
  // written to the file.
  service_.script("GET", "/api/status", answer(200, R"({"success":true,"data":{"connected":true,"user_id":null}})"));
  auto id = without_answer.ensure_user_id();
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message(),
            "Server did not return user_id. Your session may be invalid. Please run `tavio login` again.");
  EXPECT_EQ(on_disk()->user_id, std::nullopt);
}

// A folder in place of credentials.json: it can be neither replaced nor
// deleted, so every write and every deletion of it fails.
class CredentialsFileBlocked : public ApiClientTest {
 protected:
  // Call it after the client is made, because construction reads the file. The old file must go
  // first, since a folder cannot be created over it, and the inner folder keeps the outer one from
  // being empty, so a plain remove fails.
  void block_credentials_file() {
    std::filesystem::remove(credentials_path_);
    std::filesystem::create_directories(credentials_path_ / "blocker");
  }
};

// The new pair is kept in memory although the call reports a failure, so the running client can go
// on with tokens the service accepts.
TEST_F(CredentialsFileBlocked, RefreshThatCannotSaveFailsButKeepsTheNewTokensInMemory) {
  StoredCredentials before = store_signed_in();
  ApiClient client = make_client();
  block_credentials_file();

  auto refreshed = client.refresh_token();
  ASSERT_FALSE(refreshed);
  // A failed save is a local problem: the error must not read as a lost session.
  EXPECT_FALSE(is_fatal_auth_error(refreshed.error()));
  auto token = client.access_token();
  ASSERT_TRUE(token) << token.error().chain();
  EXPECT_NE(*token, before.tokens.access_token);
  EXPECT_TRUE(service_.is_valid_access_token(*token));
}

// Memory is cleared only if the file could be deleted. Otherwise the account stays in both places,
// and the error is not a fatal sign-in error.
TEST_F(CredentialsFileBlocked, RefusedRefreshThatCannotDeleteKeepsTheAccount) {
  StoredCredentials before = store_signed_in();
  ApiClient client = make_client();
  block_credentials_file();
  service_.script("POST", "/api/auth/refresh", answer(401));

  auto refreshed = client.refresh_token();
  ASSERT_FALSE(refreshed);
  EXPECT_FALSE(is_fatal_auth_error(refreshed.error()));
  EXPECT_TRUE(client.is_authenticated());
  // The old token is handed out again without another refresh, as it is not yet due.
  EXPECT_EQ(client.access_token(), before.tokens.access_token);
}

// The opposite of a refresh: a sign-in or sign-up that cannot be saved must not replace the
// account in memory.
TEST_F(CredentialsFileBlocked, SignInAndSignUpThatCannotSaveLeaveMemoryAsItWas) {
  StoredCredentials before = store_signed_in();
  ApiClient client = make_client();
  block_credentials_file();

  auto signed_in = client.login(kEmail, kPassword);
  ASSERT_FALSE(signed_in);
  EXPECT_EQ(client.access_token(), before.tokens.access_token);
  // A different address is used so that a swapped account would be visible in stored_email.
  auto signed_up = client.signup("new@example.org", "long enough password");
  ASSERT_FALSE(signed_up);
  EXPECT_EQ(client.stored_email(), kEmail);
  EXPECT_EQ(client.access_token(), before.tokens.access_token);
}

TEST_F(CredentialsFileBlocked, UserIdThatCannotBeSavedFailsButIsKeptInMemory) {
  StoredCredentials credentials = store_signed_in();
  credentials.user_id.reset();
  ASSERT_TRUE(CredentialStore::save(credentials_path_, credentials));
  ApiClient client = make_client();
  block_credentials_file();

  // The first call gets the id from the service and fails on the save. The second finds it in
  // memory and succeeds without another status request.
  ASSERT_FALSE(client.ensure_user_id());
  auto id = client.ensure_user_id();
  ASSERT_TRUE(id) << id.error().chain();
  EXPECT_EQ(*id, user_id_);
  EXPECT_EQ(service_.journal("GET", "/api/status").size(), 1u);
}

// Status is the one call here that works without an account; the request then carries no
// Authorization header.
TEST_F(ApiClientTest, StatusWithoutSignInIsBareAndUnsigned) {
  ApiClient client = make_client();
  auto status = client.get_status();
  ASSERT_TRUE(status) << status.error().chain();
  EXPECT_TRUE(status->connected);
  ASSERT_EQ(service_.journal().size(), 1u);
  EXPECT_EQ(service_.journal()[0].header("Authorization"), std::nullopt);
}

}  // namespace
}  // namespace tavio::api
