/*
 * Drives the account commands through a command harness with a scriptable service, and checks the
 * replies, the credentials file, the log and the requests the service received. Tests that need an
 * account from an earlier run build the harness unstarted, write a credentials file and then start
 * it. Harnesses are not shared between tests, and the failure tables build a new one for each row,
 * so no account carries over. One test calls the error mapping directly, because it needs a
 * failure with a chosen cause.
 */
#include "commands/account_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "api/client.h"
#include "auth/credential_store.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "command_test_support.h"
#include "config/paths.h"
#include "watch/stop_channel.h"

namespace tavio::app::testing {
namespace {

using tavio::testing::Script;
// The capitals matter: replies and the stored file are expected to keep the address as typed.
constexpr const char* kEmail = "Ada@Example.com";
constexpr const char* kPassword = "correct horse battery";
// Repeats kEmail and kPassword by hand, so a change to either must be made here too.
constexpr const char* kSignIn = R"({"email":"Ada@Example.com","password":"correct horse battery"})";

Script answer(int status, std::string body) {
  Script script;
  script.reply = tavio::testing::Reply{status, std::move(body)};
  return script;
}

// Reads the file itself rather than asking the client, so a test sees what was really saved.
std::optional<StoredCredentials> stored(CommandHarness& harness) {
  return CredentialStore::load(harness.state().credentials_path).value();
}

// Every event of the capture, joined, to look for secrets in.
std::string all_log_text(const log::Capture& capture) {
  std::string text;
  for (const auto& event : capture.events()) text += event.message + "\n";
  return text;
}

// Signed in from a stored credentials.json, as at a later start.
void sign_in_on_disk(const std::string& access_token, std::optional<std::string> user_id = "user-1") {
  // Call this between building an unstarted harness and starting it. The user id goes into both
  // the tokens and the record, so passing nullopt leaves it out of both.
  StoredCredentials credentials;
  credentials.email = kEmail;
  credentials.tokens = TokenPair::with_expiry(access_token, "refresh", 3600, user_id);
  credentials.user_id = user_id;
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(CredentialStore::save(credentials_file_path().value(), credentials));
}

TEST(SignInTest, SignsInAndAnswersTheAccount) {
  CommandHarness harness;
  std::string user_id = harness.service().add_account(kEmail, kPassword);
  log::Capture capture;
  EXPECT_EQ(harness.call("login", kSignIn), ok(R"({"email":"Ada@Example.com","user_id":")" + user_id + R"("})"));
  EXPECT_EQ(stored(harness)->email, kEmail);
  EXPECT_EQ(harness.call("check_auth"), ok(R"({"email":"Ada@Example.com","user_id":")" + user_id + R"("})"));
  // The whole list is compared, so an extra or reordered info line under this target fails the
  // test.
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Login attempt for: Ada@Example.com", "Login successful for: Ada@Example.com"}));
  // Joins every captured event, whatever its level or target, so a secret in a debug line is found
  // too.
  std::string logged = all_log_text(capture);
  EXPECT_EQ(logged.find(kPassword), std::string::npos);
  EXPECT_EQ(logged.find(stored(harness)->tokens.access_token), std::string::npos);
  EXPECT_EQ(logged.find(stored(harness)->tokens.refresh_token), std::string::npos);
}

TEST(SignInTest, FailuresAreSortedByTheWordsOfTheirMessage) {
  struct Case {
    int status;
    std::string body;
    std::string reply;
  };
  // Where `Server error:` appears twice, the first comes from the page's error and the second from
  // the failure's own message. Status 511 becomes a network error only because its reason phrase
  // holds the word `Network`; 503 holds none of the tested words and stays a server error.
  const Case cases[] = {
      {401, "", "Invalid credentials"},
      {400, R"({"error":"Invalid e-mail address"})", "Invalid credentials"},
      {200, R"({"success":false,"data":{"access_token":"a","refresh_token":"r"},"error":"Bad CREDENTIALS"})",
       "Invalid credentials"},
      {511, "", "Network error: Server error: 511 Network Authentication Required: "},
      {503, "", "Server error: Server error: 503 Service Unavailable: "},
      {200, R"({"success":false,"data":{"access_token":"a","refresh_token":"r"}})",
       "Server error: Server error: Unknown error"},
  };
  for (const Case& c : cases) {
    // A new harness per row starts signed out, which gives the check for no stored credentials its
    // meaning.
    CommandHarness harness;
    harness.service().script("POST", "/api/auth/login", answer(c.status, c.body));
    log::Capture capture;
    EXPECT_EQ(harness.call("login", kSignIn), rejected(c.reply)) << c.status << " " << c.body;
    EXPECT_EQ(stored(harness), std::nullopt);
    // One failed attempt must leave exactly one error line, not one per layer.
    EXPECT_EQ(capture.messages(log::Level::Error, kCommandsLog).size(), 1u);
    EXPECT_EQ(all_log_text(capture).find(kPassword), std::string::npos);
  }
}

// The sign-in page tells the user to check the connection when the reply
// names a network error; an address holding a word of the other tests
// ("invalid") changes nothing.
TEST(SignInTest, AServiceThatCannotBeReachedIsANetworkError) {
  // The tests count on nothing listening at port 1. The failure's own text holds no `network`, so
  // only the test for a transport failure can give the expected reply.
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:1", "login"},
      {"http://127.0.0.1:1", "signup"},
      {"http://127.0.0.1:1/invalid", "login"},
  };
  for (const auto& [base, command] : cases) {
    CommandHarness harness(base);
    EXPECT_EQ(harness.call(command, kSignIn),
              rejected(std::string("Network error: error sending request for url (") + base + "/api/auth/" +
                       command + ")"))
        << base << " " << command;
    EXPECT_EQ(harness.call("check_auth"), ok("null"));
  }
}

TEST(SignInTest, OnlyTheOutermostMessageIsTested) {
  // The cause holds both `invalid` and `network`, the outer message neither. Testing the causes as
  // well would answer invalid credentials instead of the server error expected here.
  Error failure = Error("invalid token in network reply").context("Server error: 500 Internal Server Error: ");
  AppError mapped = sign_in_error(failure);
  EXPECT_EQ(mapped.display(), "Server error: Server error: 500 Internal Server Error: ");
}

// Counts writes through the debug line logged for each save, so rewording that line breaks the
// tests that use this.
std::vector<std::string> credential_saves(const log::Capture& capture) {
  std::vector<std::string> saves;
  for (const auto& m : capture.messages(log::Level::Debug, "tavio_client::auth")) {
    if (m.starts_with("Saved credentials to ")) saves.push_back(m);
  }
  return saves;
}

TEST(SignInTest, AClaimedSubdomainIsRestoredWithThreeWrites) {
  CommandHarness harness;
  harness.service().add_account(kEmail, kPassword);
  harness.service().set_subdomain("ada");
  log::Capture capture;
  ASSERT_TRUE(harness.call("login", kSignIn).ok);
  // That is two more than the single write of a sign-in that finds no subdomain.
  EXPECT_EQ(credential_saves(capture).size(), 3u);
  std::vector<std::string> client = capture.messages(log::Level::Info, "tavio_client::api::client");
  auto cached = std::find(client.begin(), client.end(), "Cached subdomain from server: ada");
  auto restored = std::find(client.begin(), client.end(), "Restored subdomain from server: ada");
  // If the cached line is missing, its iterator is the end and the comparison fails; the second
  // condition catches a missing restored line.
  EXPECT_TRUE(cached < restored && restored != client.end());
  EXPECT_EQ(stored(harness)->subdomain, "ada");
}

// Guards against saving the subdomain together with the tokens held before the lookup, which would
// overwrite the renewed pair with a spent one.
TEST(SignInTest, TokensRenewedDuringTheSubdomainLookupAreKept) {
  CommandHarness harness;
  harness.service().add_account(kEmail, kPassword);
  harness.service().set_subdomain("ada");
  // Tokens this short-lived are renewed by the lookup before its request.
  harness.service().set_access_token_lifetime(std::chrono::seconds(30));
  ASSERT_TRUE(harness.call("login", kSignIn).ok);

  std::optional<StoredCredentials> file = stored(harness);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->subdomain, "ada");
  EXPECT_TRUE(harness.service().is_valid_access_token(file->tokens.access_token));
  auto refreshes = harness.service().journal("POST", "/api/auth/refresh");
  // Exactly one renewal is expected, so the entry read below is the one that spent the sign-in's
  // token.
  ASSERT_EQ(refreshes.size(), 1u);
  // The refresh spent the sign-in's refresh token; the stored one is its successor.
  EXPECT_EQ(refreshes[0].body.find(file->tokens.refresh_token), std::string::npos);
}

TEST(SignInTest, WithoutASubdomainTheFileIsWrittenOnce) {
  CommandHarness harness;
  harness.service().add_account(kEmail, kPassword);
  log::Capture capture;
  ASSERT_TRUE(harness.call("login", kSignIn).ok);
  // The empty lookup must not cause a second save.
  EXPECT_EQ(credential_saves(capture).size(), 1u);
  EXPECT_TRUE(capture.contains(log::Level::Debug, "tavio_client::api::client", "No subdomain claimed for this user"));
  EXPECT_EQ(stored(harness)->subdomain, std::nullopt);
}

TEST(SignInTest, ACredentialsFileThatCannotBeWrittenKeepsThePreviousAccount) {
  // False leaves the harness unstarted, so the account file can be written before start() is
  // called.
  CommandHarness harness("", false);
  sign_in_on_disk(harness.service().issue_tokens(kEmail).access_token);
  harness.start();
  harness.service().add_account("grace@example.com", "pw");
  // A non-empty folder in the file's place cannot be replaced.
  std::filesystem::path path = harness.state().credentials_path;
  std::filesystem::remove(path);
  // One call makes both the folder at the file's path and the entry that keeps it from being
  // empty.
  std::filesystem::create_directories(path / "keep");

  Reply r = harness.call("login", R"({"email":"grace@example.com","password":"pw"})");
  EXPECT_FALSE(r.ok);
  // The failed save passes through sign_in_error like a refusal of the service, and ends in its
  // last case.
  EXPECT_TRUE(r.json.starts_with(R"("Server error: )")) << r.json;
  // The file is gone by now, so this answer comes from the account the client still holds.
  EXPECT_EQ(harness.call("check_auth"), ok(R"({"email":"Ada@Example.com","user_id":"user-1"})"));
  // The lookup would come after the save, so a failed save must leave no such request.
  EXPECT_TRUE(harness.service().journal("GET", "/api/sync/subdomain").empty());
}

TEST(SignUpTest, FailuresAreSortedByTheWordsOfTheirMessage) {
  struct Case {
    int status;
    std::string body;
    std::string reply;
  };
  // `Password_rules` with no message is sorted by its words, while `Invalid email` has `email`
  // without `exist` and stays a server error. `Email exists already` has both, and its text is
  // replaced by the fixed reply.
  const Case cases[] = {
      {409, "", "Email already exists"},
      {400, R"({"error":"weak_password"})", "Weak password: Weak password: Password too weak"},
      {400, R"({"error":"Password_rules"})", "Weak password: Server error: Password_rules"},
      {400, "not json", "Server error: Server error: bad_request"},
      {400, R"({"error":"taken","message":"Email exists already"})", "Email already exists"},
      {400, R"({"error":"bad_email","message":"Invalid email"})", "Server error: Server error: Invalid email"},
      {511, "", "Network error: Server error: 511 Network Authentication Required: "},
      // A typed refusal decides by its kind, whatever words its reason holds.
      {400, R"({"error":"password_rules","message":"email must not exist in it"})",
       "Weak password: Weak password: email must not exist in it"},
  };
  for (const Case& c : cases) {
    CommandHarness harness;
    harness.service().script("POST", "/api/auth/signup", answer(c.status, c.body));
    EXPECT_EQ(harness.call("signup", kSignIn), rejected(c.reply)) << c.status << " " << c.body;
    EXPECT_EQ(stored(harness), std::nullopt);
  }
}

TEST(SignUpTest, SignsInTheNewAccountWithoutLookingUpASubdomain) {
  CommandHarness harness;
  // The service has a subdomain to offer, so a lookup after the sign-up would show in the stored
  // file.
  harness.service().set_subdomain("ada");
  log::Capture capture;
  Reply r = harness.call("signup", kSignIn);
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_TRUE(r.json.starts_with(R"({"email":"Ada@Example.com","user_id":)")) << r.json;
  EXPECT_EQ(stored(harness)->subdomain, std::nullopt);
  EXPECT_TRUE(harness.service().journal("GET", "/api/sync/subdomain").empty());
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Signup attempt for: Ada@Example.com", "Signup successful for: Ada@Example.com"}));
  EXPECT_EQ(all_log_text(capture).find(kPassword), std::string::npos);
}

TEST(SignOutTest, StopsTheWatchTellsTheServiceAndForgetsTheAccount) {
  CommandHarness h("", false);
  sign_in_on_disk(h.service().issue_tokens(kEmail).access_token);
  h.start();
  // Stands in for a running watch: the sender goes into the shared slot, and the test keeps the
  // receiver.
  StopChannel watch = StopChannel::create();
  *h.state().watch_slot->lock() = std::move(watch.sender);
  h.state().is_watching->set(true);

  log::Capture capture;
  EXPECT_EQ(h.call("logout"), ok("null"));
  // With no waiting time, the signal must already have arrived when logout returns.
  EXPECT_TRUE(watch.receiver.wait_for(std::chrono::milliseconds(0)));
  EXPECT_FALSE(h.state().is_watching->get());
  EXPECT_FALSE(std::filesystem::exists(h.state().credentials_path));
  EXPECT_EQ(h.call("check_auth"), ok("null"));
  EXPECT_EQ(h.call("get_access_token"), ok("null"));
  auto requests = h.service().journal("POST", "/api/auth/logout");
  ASSERT_EQ(requests.size(), 1u);
  std::vector<std::string> infos;
  for (const auto& event : capture.events()) {
    if (event.level == log::Level::Info) infos.push_back(event.message);
  }
  // Info lines of every target are compared in order, which pins the watch's shutdown before the
  // deletion of the credentials.
  EXPECT_EQ(infos, (std::vector<std::string>{"Logging out", "Sending shutdown signal to watch loop",
                                             "Deleted credentials", "Logged out", "Logged out successfully"}));
  // Signed out already: nothing more is sent.
  EXPECT_EQ(h.call("logout"), ok("null"));
  // The count is still 1, so the second logout succeeded without a request.
  EXPECT_EQ(h.service().journal("POST", "/api/auth/logout").size(), 1u);
}

TEST(SignOutTest, WithTheServiceDownTheUserIsStillSignedOut) {
  CommandHarness harness("http://127.0.0.1:1", false);
  // The token need not be valid, since no service is there to judge it.
  sign_in_on_disk("stale-token");
  harness.start();
  // Asserted first, so that the null at the end shows a change made by logout.
  ASSERT_EQ(harness.call("check_auth"), ok(R"({"email":"Ada@Example.com","user_id":"user-1"})"));
  EXPECT_EQ(harness.call("logout"), ok("null"));
  EXPECT_FALSE(std::filesystem::exists(harness.state().credentials_path));
  EXPECT_EQ(harness.call("check_auth"), ok("null"));
}

TEST(SignOutTest, ACredentialsFileThatCannotBeDeletedKeepsTheUserSignedIn) {
  CommandHarness harness("", false);
  sign_in_on_disk(harness.service().issue_tokens(kEmail).access_token);
  harness.start();
  // A non-empty folder in the file's place cannot be removed as a file.
  std::filesystem::path path = harness.state().credentials_path;
  // Swapped after the start, so the client has already loaded the account from the real file.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  std::ofstream(path / "keep") << "x";

  Reply r = harness.call("logout");
  EXPECT_FALSE(r.ok);
  // Sign-out failures skip the word tests and are mapped straight to the internal kind.
  EXPECT_TRUE(r.json.starts_with(R"("Internal error: )")) << r.json;
  // The deletion failed, so the account must still be held in memory.
  EXPECT_EQ(harness.call("check_auth"), ok(R"({"email":"Ada@Example.com","user_id":"user-1"})"));
}

TEST(AccountQueryTest, AreNullWhenSignedOut) {
  CommandHarness harness;
  EXPECT_EQ(harness.call("check_auth"), ok("null"));
  EXPECT_EQ(harness.call("get_access_token"), ok("null"));
  // An empty journal shows that both queries were answered without asking the service.
  EXPECT_TRUE(harness.service().journal().empty());
}

TEST(AccountQueryTest, AMissingUserIdIsFetchedOnceAndKept) {
  CommandHarness harness("", false);
  std::string user_id = harness.service().add_account(kEmail, kPassword);
  // Stored without a user id, so the first check_auth has to fetch it.
  sign_in_on_disk(harness.service().issue_tokens(kEmail).access_token, std::nullopt);
  harness.start();
  const Reply expected = ok(R"({"email":"Ada@Example.com","user_id":")" + user_id + R"("})");
  EXPECT_EQ(harness.call("check_auth"), expected);
  EXPECT_EQ(harness.call("check_auth"), expected);
  // Two calls and one request: the second answer used the id kept from the first.
  EXPECT_EQ(harness.service().journal("GET", "/api/status").size(), 1u);
  EXPECT_EQ(stored(harness)->user_id, user_id);
}

TEST(AccountQueryTest, TheAccessTokenIsRenewedWhenDue) {
  CommandHarness harness;
  harness.service().add_account(kEmail, kPassword);
  // Thirty seconds is short enough for the token to count as due for renewal at the next use.
  harness.service().set_access_token_lifetime(std::chrono::seconds(30));
  ASSERT_TRUE(harness.call("login", kSignIn).ok);
  // Read before the call, because the renewal replaces the token in the file.
  std::string before = stored(harness)->tokens.access_token;
  Reply r = harness.call("get_access_token");
  ASSERT_TRUE(r.ok);
  EXPECT_NE(r.json, R"(")" + before + R"(")");
  // Matching the file shows that the renewed token was saved as well as answered.
  EXPECT_EQ(r.json, R"(")" + stored(harness)->tokens.access_token + R"(")");
}

}  // namespace
}  // namespace tavio::app::testing
