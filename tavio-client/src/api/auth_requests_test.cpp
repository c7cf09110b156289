/*
 * Runs sign-in, sign-up and sign-out of ApiClient against the fake service and checks three places
 * after each: the returned result, the credentials file and the state held by the client. Scripted
 * answers replace the service's own where a test needs a particular status, body or delay. The
 * service's journal shows which requests were sent and with what headers. Failures are matched by
 * exact message text, so rewording an error means changing the tables here.
 */
#include <gtest/gtest.h>

#include <functional>

#include "auth/auth_error.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "client_test_support.h"

namespace tavio::api {
namespace {

using testing::Reply;
using testing::Script;

TEST_F(ApiClientTest, SignInStoresTheAccountAndRestoresItsSubdomain) {
  // The lifetime is relative, while the stored expiry is an absolute time, so the check further
  // down compares it with now plus 1200 seconds and allows 5 seconds for the time the test itself
  // takes.
  service_.set_access_token_lifetime(std::chrono::seconds(1200));
  service_.set_subdomain("mysite");
  ApiClient client = make_client();
  log::Capture capture;

  auto tokens = client.login(kEmail, kPassword);
  ASSERT_TRUE(tokens) << tokens.error().chain();
  auto stored = on_disk();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->email, kEmail);
  EXPECT_EQ(stored->user_id, user_id_);
  EXPECT_EQ(stored->subdomain, "mysite");
  EXPECT_EQ(stored->tokens.access_token, tokens->access_token);
  ASSERT_TRUE(stored->tokens.access_token_expires_at);
  EXPECT_NEAR(static_cast<double>(*stored->tokens.access_token_expires_at), static_cast<double>(in_seconds(1200)), 5);
  // This reads the account held in memory, whereas the checks above read the file; the restored
  // subdomain has to reach both.
  EXPECT_EQ(client.stored_subdomain(), "mysite");
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Restored subdomain from server: mysite"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Logged in successfully as owner@example.org"));

  auto sent = service_.journal("POST", "/api/auth/login");
  ASSERT_EQ(sent.size(), 1u);
  // Sign-in must not send a bearer token, since it is the request that obtains one.
  EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].body, R"({"email":"owner@example.org","password":"correct horse"})");
}

TEST_F(ApiClientTest, SignInReplacesThePreviousAccountWhole) {
  StoredCredentials old = store_signed_in();
  old.custom_domain = "old.example";
  old.subdomain = "old";
  // Saved before make_client(), because the client reads the file when it is created and would not
  // notice a later change.
  ASSERT_TRUE(CredentialStore::save(credentials_path_, old));
  ApiClient client = make_client();
  log::Capture capture;

  ASSERT_TRUE(client.login(kEmail, kPassword));
  EXPECT_EQ(on_disk()->custom_domain, std::nullopt);
  EXPECT_EQ(on_disk()->subdomain, std::nullopt);
  EXPECT_TRUE(capture.contains(log::Level::Debug, kApiLog, "No subdomain claimed for this user"));
}

TEST_F(ApiClientTest, SignInSurvivesAFailedSubdomainLookup) {
  ApiClient client = make_client();
  // Only the lookup that follows the sign-in is scripted to fail; the sign-in request itself gets
  // the service's normal answer.
  service_.script("GET", "/api/sync/subdomain", answer(500, "down"));
  log::Capture capture;
  ASSERT_TRUE(client.login(kEmail, kPassword));
  EXPECT_TRUE(capture.contains(log::Level::Warn, kApiLog,
                               "Failed to fetch subdomain: Request failed: 500 Internal Server Error - down"));
  EXPECT_EQ(on_disk()->subdomain, std::nullopt);
}

// One client goes through all rows, so each row also shows that the failures before it left
// neither an account in memory nor a file.
TEST_F(ApiClientTest, SignInStatusTable) {
  struct Case {
    std::optional<Script> script;
    std::string password;
    std::string expected;
  };
  // The row without a script relies on the service's own password check. A 201 is refused here
  // although sign-up accepts it. The rows with data ["a","r"] supply both required tokens by
  // position, so the envelope decodes and it is the success flag that causes the refusal. The last
  // row says success but lacks the refresh token, which makes it a decoding failure.
  const Case cases[] = {
      {std::nullopt, "wrong password", "Invalid credentials"},
      {answer(403, "banned"), kPassword, "Server error: 403 Forbidden: banned"},
      {answer(201, "{}"), kPassword, "Server error: 201 Created: {}"},
      {answer(200, R"({"success":false,"data":["a","r"]})"), kPassword, "Server error: Unknown error"},
      {answer(200, R"({"success":false,"error":"locked","data":["a","r"]})"), kPassword, "Server error: locked"},
      {answer(200, R"({"success":true,"data":{"access_token":"a"}})"), kPassword, "error decoding response body"},
  };
  ApiClient client = make_client();
  for (const Case& c : cases) {
    if (c.script) service_.script("POST", "/api/auth/login", *c.script);
    auto tokens = client.login(kEmail, c.password);
    ASSERT_FALSE(tokens) << c.expected;
    // message() gives only the outermost text, so the last row shows the general decoding error
    // and not the decoder's own reason.
    EXPECT_EQ(tokens.error().message(), c.expected);
    EXPECT_FALSE(client.is_authenticated());
    EXPECT_FALSE(std::filesystem::exists(credentials_path_));
  }
  auto refused = client.login(kEmail, "wrong password");
  ASSERT_FALSE(refused);
  // Callers can get the typed failure back out of the general Error and branch on its kind instead
  // of comparing text.
  auto failure = refused.error().find<AuthFailure>();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->kind(), AuthFailure::Kind::InvalidCredentials);
}

TEST_F(ApiClientTest, SignUpCreatesAndStoresTheAccount) {
  ApiClient client = make_client();
  log::Capture capture;
  auto tokens = client.signup("new@example.org", "long enough password");
  ASSERT_TRUE(tokens) << tokens.error().chain();
  EXPECT_EQ(on_disk()->email, "new@example.org");
  EXPECT_TRUE(client.is_authenticated());
  // A sign-up makes no subdomain lookup, unlike a sign-in.
  EXPECT_TRUE(service_.journal("GET", "/api/sync/subdomain").empty());
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Signed up successfully as new@example.org"));
}

TEST_F(ApiClientTest, SignUpStatusTable) {
  struct Case {
    Script script;
    std::string expected;
  };
  // The 400 rows cover the choice between a weak password and a general refusal. A code containing
  // "password" in lower case gives the first, with the service's message or a default text. Other
  // codes give the message if there is one and else the code itself, and an undecodable body
  // becomes bad_request, which also drops the message "lost" because "error" is missing.
  const Case cases[] = {
      {answer(400, R"({"error":"weak_password"})"), "Weak password: Password too weak"},
      {answer(400, R"({"error":"password_short","message":"Use 8 characters"})"), "Weak password: Use 8 characters"},
      {answer(400, R"({"error":"Password"})"), "Server error: Password"},
      {answer(400, "not json"), "Server error: bad_request"},
      {answer(400, R"({"message":"lost"})"), "Server error: bad_request"},
      {answer(400, R"({"error":"invalid_email","message":"Invalid address"})"), "Server error: Invalid address"},
      {answer(409, R"({"error":"email_exists"})"), "Email already exists"},
      {answer(500, "boom"), "Server error: 500 Internal Server Error: boom"},
      {answer(201, R"({"success":false,"data":["a","r"]})"), "Server error: Unknown error"},
  };
  ApiClient client = make_client();
  for (const Case& c : cases) {
    service_.script("POST", "/api/auth/signup", c.script);
    auto tokens = client.signup("new@example.org", "long enough password");
    ASSERT_FALSE(tokens) << c.expected;
    EXPECT_EQ(tokens.error().message(), c.expected);
    EXPECT_FALSE(std::filesystem::exists(credentials_path_));
  }
  // Sign-up accepts 200 as well as 201, and the camelCase token keys.
  service_.script("POST", "/api/auth/signup",
                  answer(200, R"({"success":true,"data":{"accessToken":"a","refreshToken":"r"}})"));
  EXPECT_TRUE(client.signup("new@example.org", "long enough password"));
}

// A token answer with a line break in a token would make it a header line
// of every later request. It is refused where it arrives: nothing of it is
// stored, and no request carries it.
TEST_F(ApiClientTest, TokensWithControlCharactersAreRefusedWhereTheyArrive) {
  // In a raw string the \r\n stays as JSON escapes, so the body is valid JSON and the real line
  // break appears only once the token is decoded.
  const std::string broken_access =
      R"({"success":true,"data":{"access_token":"a\r\nX-Injected: 1","refresh_token":"r"}})";
  // A line feed alone, without the carriage return, has to be enough for a refusal.
  const std::string broken_refresh =
      R"({"success":true,"data":{"access_token":"a","refresh_token":"r\nX-Injected: 1"}})";
  const std::string access_refused = "Server error: The access token from the service holds a control character";
  const std::string refresh_refused = "Server error: The refresh token from the service holds a control character";

  struct SignIn {
    std::string route;
    std::string body;
    std::string expected;
    std::function<Result<TokenPair>(ApiClient&)> run;
  };
  // The two rows differ in both the operation and the broken token, so each token field is checked
  // along with each way of signing in.
  const SignIn sign_ins[] = {
      {"/api/auth/login", broken_access, access_refused, [](ApiClient& c) { return c.login(kEmail, kPassword); }},
      {"/api/auth/signup", broken_refresh, refresh_refused,
       [](ApiClient& c) { return c.signup("new@example.org", "long enough password"); }},
  };
  for (const SignIn& sign_in : sign_ins) {
    SCOPED_TRACE(sign_in.route);
    ApiClient client = make_client();
    service_.script("POST", sign_in.route, answer(200, sign_in.body));
    auto tokens = sign_in.run(client);
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.error().message(), sign_in.expected);
    EXPECT_FALSE(client.is_authenticated());
    EXPECT_FALSE(std::filesystem::exists(credentials_path_));
  }
  {
    SCOPED_TRACE("refresh");
    // The account has to be on disk before the client is created, and it is kept for the
    // comparison after the failed refresh.
    StoredCredentials before = store_signed_in();
    ApiClient client = make_client();
    service_.script("POST", "/api/auth/refresh", answer(200, broken_access));
    auto refreshed = client.refresh_token();
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().message(), access_refused);
    // A broken answer to a refresh is not a refusal of the refresh token, so the whole account
    // stays on disk instead of being deleted.
    EXPECT_EQ(on_disk(), before);
    // The old, sound token goes on serving.
    EXPECT_TRUE(client.list_components());
  }
  // The journal covers every request this test has sent to the service, including those made after
  // the refusals.
  for (const testing::RecordedRequest& request : service_.journal())
    EXPECT_FALSE(request.header("X-Injected")) << request.method << " " << request.target;
}

TEST_F(ApiClientTest, SignOutTellsTheServiceThenForgets) {
  StoredCredentials stored = store_signed_in();
  ApiClient client = make_client();
  // A copy shares the signed-in account, so signing out through the original must sign the copy
  // out too.
  ApiClient copy = client;
  log::Capture capture;
  ASSERT_TRUE(client.logout());
  EXPECT_FALSE(copy.is_authenticated());
  EXPECT_FALSE(std::filesystem::exists(credentials_path_));
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Logged out"));

  auto sent = service_.journal("POST", "/api/auth/logout");
  ASSERT_EQ(sent.size(), 1u);
  // Shows that the service is told while the token is still held; forgetting the account first
  // would leave nothing to send.
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + stored.tokens.access_token);
  // The request has no body and therefore must not announce a content type.
  EXPECT_EQ(sent[0].header("Content-Type"), std::nullopt);
  EXPECT_EQ(sent[0].body, "");
}

TEST_F(ApiClientTest, SignOutWithTheServiceDown) {
  store_signed_in();
  ApiClient client = make_client("http://127.0.0.1:1");  // nothing listens there
  // The failed connection is ignored, so a user can sign out locally while the service is
  // unreachable.
  ASSERT_TRUE(client.logout());
  EXPECT_FALSE(client.is_authenticated());
  EXPECT_FALSE(std::filesystem::exists(credentials_path_));

  // The file is gone by now, so this client starts signed out. Its sign-out succeeds without
  // sending a request, and the journal is empty because the first client was pointed at another
  // address.
  ApiClient nobody = make_client();
  ASSERT_TRUE(nobody.logout());
  EXPECT_TRUE(service_.journal().empty());
}

TEST_F(ApiClientTest, SignOutDuringARefreshIsNotUndone) {
  // Five seconds is inside the one-minute window in which a token counts as due, so access_token()
  // starts a refresh at once.
  ApiClient client = signed_in_client(in_seconds(5));
  auto hold = std::make_shared<testing::Hold>();
  service_.script("POST", "/api/auth/refresh", Script{.hold = hold});
  std::thread caller([&] { (void)client.access_token(); });
  // Waiting until the refresh has reached the service guarantees that the sign-out happens in the
  // middle of it and not before.
  ASSERT_TRUE(hold->wait_reached(1));
  ASSERT_TRUE(client.logout());
  // The refresh now gets its answer after the account is gone; the new tokens must not bring the
  // account or its file back.
  hold->release();
  // The checks come after the join, since the refreshing thread could otherwise still write after
  // they had passed.
  caller.join();
  EXPECT_FALSE(client.is_authenticated());
  EXPECT_FALSE(std::filesystem::exists(credentials_path_));
}

}  // namespace
}  // namespace tavio::api
