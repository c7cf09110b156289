/*
 * Exercises the subdomain and custom-domain commands against a scripted local service, with real
 * credentials files. Most tests compare three things after a call: the reply, the account held in
 * memory and the file on disk, because a failed save can leave them different. Claims and lookups
 * treat such a failure differently, and the tests fix both outcomes. One test also covers the
 * publish and build commands when nobody is signed in.
 */
#include "commands/domain_commands.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "context/app_info.h"
#include "site_test_support.h"

namespace tavio::app::testing {
namespace {

// The order matters: the helper below compares this list with the file's keys in sequence, so a
// reordered or missing key fails too.
const std::vector<std::string> kCredentialKeys = {"email", "tokens", "subdomain", "custom_domain", "user_id"};

// The file holds every key in its order, `key` with `value`, and every other
// key as it was before the call.
void expect_only_changed(const json::Value& before, const json::Value& after, std::string_view key,
                         const json::Value& value) {
  EXPECT_EQ(keys_of(after), kCredentialKeys);
  for (const auto& member : after.as_object()) {
    if (member.key == key) {
      EXPECT_EQ(member.value, value) << member.key;
    } else {
      // The key check above does not stop the test, and `before` must hold the same keys for this
      // lookup to be dereferenced.
      EXPECT_EQ(member.value, *before.find(member.key)) << member.key;
    }
  }
}

// Claims, publishing and builds are rejected, while the two lookups succeed with null, so the page
// can ask for a name before anyone signs in.
TEST(SiteCommandsSignedOut, AnswerWithoutAnyRequest) {
  SiteHarness h(SiteAccount{.signed_in = false});
  struct Case {
    const char* command;
    const char* args;
    Reply reply;
  };
  const Case cases[] = {
      {"claim_subdomain", R"({"subdomain":"mysite"})", rejected("Not authenticated")},
      {"get_subdomain", "{}", ok("null")},
      {"claim_custom_domain", R"({"domain":"www.example.org"})", rejected("Not authenticated")},
      {"get_custom_domain", "{}", ok("null")},
      {"publish_site", "{}", rejected("Not authenticated")},
      {"trigger_build", "{}", rejected("Not authenticated")},
      {"force_rebuild", "{}", rejected("Not authenticated")},
  };
  // No folder is open either, and "Not authenticated" is still the answer: the missing sign-in is
  // what gets reported.
  h.state().current_folder->set(std::nullopt);
  for (const Case& c : cases) {
    // A fresh capture for each command, so an unexpected log event is blamed on the command that
    // wrote it.
    log::Capture capture;
    EXPECT_EQ(h.call(c.command, c.args), c.reply) << c.command;
    EXPECT_TRUE(capture.events().empty()) << c.command;
  }
  EXPECT_TRUE(h.requests().empty());
  // Signed-out calls must not create a credentials file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(h.credentials_path()));
}

// A missing key, a null and a number each get their own decoder text, and none of them reaches the
// service.
TEST(SiteCommandArguments, ANameThatIsNotATextIsRefusedBeforeAnyRequest) {
  SiteHarness h;
  EXPECT_EQ(h.call("claim_subdomain"), rejected("invalid args `subdomain` for command `claim_subdomain`: "
                                                "command claim_subdomain missing required key subdomain"));
  EXPECT_EQ(h.call("claim_custom_domain", R"({"domain":null})"),
            rejected("invalid args `domain` for command `claim_custom_domain`: invalid type: null, expected a string"));
  EXPECT_EQ(h.call("claim_custom_domain", R"({"domain":7})"),
            rejected("invalid args `domain` for command `claim_custom_domain`: "
                     "invalid type: integer `7`, expected a string"));
  EXPECT_TRUE(h.requests().empty());
}

TEST(SubdomainClaim, StoresTheGrantedNameAndAnswersItInKeyOrder) {
  SiteHarness h;
  json::Value before = h.credentials_on_disk();
  log::Capture capture;
  Reply reply = h.call("claim_subdomain", R"({"subdomain":"my-site"})");
  EXPECT_EQ(reply, ok(R"({"subdomain":"my-site","url":"https://my-site.tavio.app"})"));
  expect_only_changed(before, h.credentials_on_disk(), "subdomain", "my-site");
  // The running client must know the name as well as the file, since later lookups are answered
  // from memory.
  EXPECT_EQ(h.state().api_client->stored_subdomain(), "my-site");
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog), std::vector<std::string>{"Claiming subdomain: my-site"});
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Claimed subdomain: my-site -> https://my-site.tavio.app"));
}

TEST(SubdomainClaim, TheServicesNameWinsOverTheRequestedOne) {
  SiteHarness h;
  // The service sends `url` first; the reply below still puts `subdomain` first, so the order of
  // keys does not depend on the service.
  h.service().script("POST", "/api/sync/claim-subdomain",
                     answer(200, R"({"success":true,"data":{"url":"https://granted.x","subdomain":"granted"}})"));
  log::Capture capture;
  EXPECT_EQ(h.call("claim_subdomain", R"({"subdomain":"asked"})"),
            ok(R"({"subdomain":"granted","url":"https://granted.x"})"));
  EXPECT_EQ(h.credentials_on_disk().find("subdomain")->as_string(), "granted");
  // The command logs the name that was asked for, before the request; the client logs the granted
  // one afterwards.
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog), std::vector<std::string>{"Claiming subdomain: asked"});
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Claimed subdomain: granted -> https://granted.x"));
}

// Quotes, slashes, query and non-ASCII characters travel inside the JSON
// body; the address is the same for every name.
TEST(DomainClaims, NamesTravelAsJsonValuesOnly) {
  SiteHarness h;
  // Holds characters that would break a hand-built JSON body or an address: a quote, a slash,
  // query and fragment marks, a space, a two-byte é and a backslash at the end.
  const std::string name = "a\"b/c?d=e&f#g \xc3\xa9\\";
  h.service().script("POST", "/api/sync/claim-subdomain",
                     answer(200, R"({"success":true,"data":{"subdomain":"s","url":"u"}})"));
  h.service().script("POST", "/api/sync/claim-custom-domain",
                     answer(200, R"({"success":true,"data":{"cname_target":"t"}})"));
  json::Value subdomain_args;
  subdomain_args["subdomain"] = name;
  json::Value domain_args;
  domain_args["domain"] = name;
  ASSERT_TRUE(h.call("claim_subdomain", subdomain_args.write()).ok);
  ASSERT_TRUE(h.call("claim_custom_domain", domain_args.write()).ok);

  auto sent = h.service().journal();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target, "/api/sync/claim-subdomain");
  // Compares parsed values, so any valid way of escaping the name is accepted.
  EXPECT_EQ(json::Value::parse(sent[0].body), subdomain_args);
  EXPECT_EQ(sent[1].target, "/api/sync/claim-custom-domain");
  EXPECT_EQ(json::Value::parse(sent[1].body), domain_args);
  EXPECT_EQ(sent[1].header("Content-Type"), "application/json");
}

TEST(SubdomainClaim, FailuresCarryTheClientsTextAndStoreNothing) {
  struct Case {
    int status;
    std::string body;
    std::string reply;
  };
  // Three kinds of failure: an HTTP error status, a body that lacks a required field and a
  // well-formed refusal with status 200. In the second, column 40 is the brace that closes the
  // data object, the point where `url` is known to be missing.
  const Case cases[] = {
      {409, R"({"error":"Subdomain already taken"})",
       R"(Server error: Request failed: 409 Conflict - {"error":"Subdomain already taken"})"},
      {200, R"({"success":true,"data":{"subdomain":"s"}})",
       "Server error: error decoding response body: missing field `url` at line 1 column 40"},
      {200, R"({"success":false,"data":{"subdomain":"s","url":"u"},"error":"name exists"})",
       "Server error: API error: name exists"},
  };
  for (const Case& c : cases) {
    // A new harness for each case keeps a name stored by one case from hiding a fault in the next.
    SiteHarness h;
    h.service().script("POST", "/api/sync/claim-subdomain", answer(c.status, c.body));
    std::string before = h.credentials_text();
    Reply claimed = h.call("claim_subdomain", R"({"subdomain":"taken"})");
    EXPECT_EQ(claimed, rejected(c.reply)) << claimed.json;
    // The text is compared, not the parsed values, so even a rewrite with the same contents but
    // another layout would fail.
    EXPECT_EQ(h.credentials_text(), before);
    EXPECT_EQ(h.state().api_client->stored_subdomain(), std::nullopt);
  }
}

// The service's grant cannot be taken back by a local failure, so the name stays in memory and the
// page can still show it.
TEST(SubdomainClaim, AnUnwritableCredentialsFileFailsTheClaimButMemoryKeepsTheName) {
  SiteHarness h;
  h.block_credentials_file();
  Reply claimed = h.call("claim_subdomain", R"({"subdomain":"my-site"})");
  EXPECT_FALSE(claimed.ok);
  EXPECT_TRUE(claimed.json.starts_with("\"Internal error: ")) << claimed.json;
  EXPECT_EQ(h.service().subdomain(), "my-site");

  // Cleared so that the check for no requests covers the lookup alone and not the claim before it.
  h.service().clear_journal();
  EXPECT_EQ(h.call("get_subdomain"), ok(R"("my-site")"));
  EXPECT_TRUE(h.requests().empty());
}

// The data folder on a file system that is full from the start; mounting
// one needs root, so without it there is no such folder.
class FullFolder {
 public:
  explicit FullFolder(const std::filesystem::path& folder) : folder_(folder) {
    // When the mount is refused, the constructor leaves mounted_ false, and the destructor then
    // has nothing to undo.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") != 0) return;
    mounted_ = true;
    std::ofstream fill(folder / "fill", std::ios::binary);
    const std::string block(4096, 'x');
    // Offers up to 64 KiB to a 16 KiB file system and stops at the first failed write. Flushing
    // each block makes the lack of space show up inside the loop instead of staying in the
    // stream's buffer.
    for (int i = 0; i < 16 && fill; ++i) fill.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
  }
  ~FullFolder() {
    // MNT_DETACH takes the mount out of the tree at once, even if something still has a file open
    // on it.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same folder a second time.
  FullFolder(const FullFolder&) = delete;
  FullFolder& operator=(const FullFolder&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

// The service granted the name; keeping it failed here, and the page must
// not send the user to look at the service.
TEST(SubdomainClaim, AFullDiskIsAnInternalErrorWithTheSystemsText) {
  SiteHarness h;
  // The mount covers what the folder held, but the account in memory is still signed in, so the
  // claim goes out and only the save fails. Declared after the harness, it is unmounted before the
  // harness is destroyed.
  FullFolder full(h.credentials_path().parent_path());
  if (!full.mounted()) GTEST_SKIP() << "mounting a file system is not permitted here";
  EXPECT_EQ(h.call("claim_subdomain", R"({"subdomain":"my-site"})"),
            rejected("Internal error: No space left on device (os error 28)"));
  // Shows that the request succeeded and that the error arose after the grant.
  EXPECT_EQ(h.service().subdomain(), "my-site");
}

// A claim whose answer arrives while a token refresh has renewed the
// account keeps the renewed tokens: only the name changes.
TEST(SubdomainClaim, AClaimDuringATokenRefreshKeepsTheRenewedTokens) {
  SiteHarness h;
  auto gate = std::make_shared<tavio::testing::Hold>();
  auto held = answer(200, R"({"success":true,"data":{"subdomain":"my-site","url":"u"}})");
  // The script carries the hold, so the service receives the claim but keeps its answer back until
  // release().
  held.hold = gate;
  h.service().script("POST", "/api/sync/claim-subdomain", held);
  // The call blocks until it is answered, so it needs its own thread. With a deferred launch it
  // would not start before get(), and the wait below would never see it arrive.
  auto claim = std::async(std::launch::async, [&] { return h.call("claim_subdomain", R"({"subdomain":"my-site"})"); });
  // The claim must be at the service before the refresh starts; otherwise the two would run one
  // after the other and nothing would overlap.
  ASSERT_TRUE(gate->wait_reached());

  ASSERT_TRUE(h.state().api_client->refresh_token());
  // Taken after the refresh and before the claim's answer, so it holds the new tokens but no name
  // yet. Saving an account copied when the claim began would bring the old tokens back and fail
  // the comparison below.
  json::Value renewed = h.credentials_on_disk();
  gate->release();
  ASSERT_TRUE(claim.get().ok);

  expect_only_changed(renewed, h.credentials_on_disk(), "subdomain", "my-site");
  auto token = h.state().api_client->access_token();
  ASSERT_TRUE(token);
  // Memory must hold the renewed token too, not just the file.
  EXPECT_EQ(*token, renewed.find("tokens")->find("access_token")->as_string());
  EXPECT_TRUE(h.service().is_valid_access_token(*token));
}

TEST(SubdomainLookup, AStoredNameIsAnsweredWithoutAskingOrLogging) {
  // The empty text is a stored name as well: it is answered as "" and does not lead to a request.
  for (const char* stored : {"", "mysite"}) {
    SiteHarness h(SiteAccount{.subdomain = stored});
    // The service knows a different name, so an answer taken from it would show up in the reply.
    h.service().set_subdomain("other");
    log::Capture capture;
    json::Value expected(stored);
    EXPECT_EQ(h.call("get_subdomain"), ok(expected.write()));
    EXPECT_TRUE(h.requests().empty());
    EXPECT_TRUE(capture.events().empty());
  }
}

TEST(SubdomainLookup, AFetchedNameIsStoredAndThenAnsweredFromMemory) {
  SiteHarness h;
  h.service().set_subdomain("mysite");
  json::Value before = h.credentials_on_disk();
  log::Capture capture;
  EXPECT_EQ(h.call("get_subdomain"), ok(R"("mysite")"));
  expect_only_changed(before, h.credentials_on_disk(), "subdomain", "mysite");
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Cached subdomain from server: mysite"));

  EXPECT_EQ(h.call("get_subdomain"), ok(R"("mysite")"));
  // One request for the two calls: the second is answered with the name the first one stored.
  EXPECT_EQ(h.service().journal("GET", "/api/sync/subdomain").size(), 1u);
}

TEST(SubdomainLookup, WithoutANameEveryCallAsksAgainAndStoresNothing) {
  SiteHarness h;
  // A successful answer without a name is not an error. There is nothing to store, so the next
  // call has to ask again.
  h.service().script("GET", "/api/sync/subdomain", answer(200, R"({"success":true,"data":{}})"));
  std::string before = h.credentials_text();
  EXPECT_EQ(h.call("get_subdomain"), ok("null"));
  EXPECT_EQ(h.call("get_subdomain"), ok("null"));
  EXPECT_EQ(h.service().journal("GET", "/api/sync/subdomain").size(), 2u);
  // The unchanged text shows that an absent name does not cause a write.
  EXPECT_EQ(h.credentials_text(), before);
}

TEST(SubdomainLookup, AFailedLookupIsLoggedAndAnswersNull) {
  SiteHarness h;
  h.service().script("GET", "/api/sync/subdomain", answer(500, "down"));
  log::Capture capture;
  // The page sees the same null as for a site without a name; the log is where the failure can be
  // told apart.
  EXPECT_EQ(h.call("get_subdomain"), ok("null"));
  EXPECT_EQ(capture.messages(log::Level::Warn, kCommandsLog),
            std::vector<std::string>{"Failed to fetch subdomain from server: Request failed: 500 Internal Server Error - down"});
}

// Unlike a claim, a lookup does not fail when the save does: the client warns and the name is
// answered anyway.
TEST(SubdomainLookup, AFetchedNameThatCannotBeSavedIsStillAnswered) {
  SiteHarness h;
  h.service().set_subdomain("mysite");
  h.block_credentials_file();
  log::Capture capture;
  EXPECT_EQ(h.call("get_subdomain"), ok(R"("mysite")"));
  auto warnings = capture.messages(log::Level::Warn, kApiLog);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Failed to save subdomain to credentials: ")) << warnings[0];
  EXPECT_EQ(h.call("get_subdomain"), ok(R"("mysite")"));
  // The count stays at one because the name was kept in memory although the file could not be
  // written.
  EXPECT_EQ(h.service().journal("GET", "/api/sync/subdomain").size(), 1u);
}

TEST(CustomDomainClaim, StoresTheServicesDomainAndAnswersInKeyOrder) {
  SiteHarness h;
  // Gives the domain in lower case without the trailing space and puts the keys in another order,
  // so the checks below can tell the service's values from the request's.
  h.service().script("POST", "/api/sync/claim-custom-domain",
                     answer(200, R"({"success":true,"data":{"cname_target":"edge.test","url":"https://shop.example",)"
                                 R"("status":"pending","domain":"shop.example"}})"));
  json::Value before = h.credentials_on_disk();
  log::Capture capture;
  // The name is sent as typed, capital letters and trailing space included; the form that is
  // stored and answered is the service's.
  EXPECT_EQ(h.call("claim_custom_domain", R"({"domain":"Shop.Example "})"),
            ok(R"({"domain":"shop.example","status":"pending","url":"https://shop.example","cname_target":"edge.test"})"));
  expect_only_changed(before, h.credentials_on_disk(), "custom_domain", "shop.example");
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog), std::vector<std::string>{"Claiming custom domain: Shop.Example "});
  // The URL is optional in the record, and the log line shows it in its wrapped form, Some("...").
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kApiLog, R"(Claimed custom domain: shop.example -> Some("https://shop.example"))"));
}

// The local service answers as the hosted one does: the CNAME target is the
// one the Domains view names by default.
TEST(CustomDomainClaim, TheLocalServicePointsTheDomainAtTheHostedCnameTarget) {
  SiteHarness h;
  // The default target is joined in from the constant, so the expectation follows a change of that
  // value.
  EXPECT_EQ(h.call("claim_custom_domain", R"({"domain":"shop.example"})"),
            ok(R"({"domain":"shop.example","status":"pending","url":"https://shop.example","cname_target":")" +
               std::string(kDefaultCnameTarget) + R"("})"));
}

TEST(CustomDomainClaim, AnAnswerWithoutDomainRewritesTheFileAndKeepsTheStoredDomain) {
  SiteHarness h(SiteAccount{.custom_domain = "old.example"});
  h.service().script("POST", "/api/sync/claim-custom-domain",
                     answer(200, R"({"success":true,"data":{"cname_target":"edge.test"}})"));
  // The text is taken before the file is rewritten in another layout. Finding this exact text
  // again after the claim shows that the file was saved once more, with the same contents.
  std::string saved = h.credentials_text();
  h.rewrite_credentials_compactly();
  log::Capture capture;
  // The reply passes on the service's record with a null domain; neither the requested name nor
  // the stored old.example is put in its place.
  EXPECT_EQ(h.call("claim_custom_domain", R"({"domain":"new.example"})"),
            ok(R"({"domain":null,"status":null,"url":null,"cname_target":"edge.test"})"));
  EXPECT_EQ(h.credentials_text(), saved);
  // An answer without a domain gets no "Claimed" line from the client, just the one written before
  // the request.
  EXPECT_EQ(capture.messages(log::Level::Info, kApiLog), std::vector<std::string>{"Claiming custom domain: new.example"});
}

TEST(CustomDomainClaim, AnUnwritableCredentialsFileFailsTheClaimAndTheFallbackNamesTheNewDomain) {
  SiteHarness h;
  h.block_credentials_file();
  Reply claimed = h.call("claim_custom_domain", R"({"domain":"shop.example"})");
  EXPECT_FALSE(claimed.ok);
  EXPECT_TRUE(claimed.json.starts_with("\"Internal error: ")) << claimed.json;

  // With the service failing, the lookup has to fall back to the stored domain. That it names
  // shop.example shows that memory kept the claim although the save failed.
  h.service().script("GET", "/api/sync/custom-domain", answer(503));
  EXPECT_EQ(h.call("get_custom_domain"), ok(std::string(R"({"domain":"shop.example","status":null,"url":null,)") +
                                            R"("cname_target":")" + kDefaultCnameTarget + R"("})"));
}

TEST(CustomDomainLookup, AnswersByWhatTheServiceSaysAndWhatIsStored) {
  // Serves twice: as the expected reply of several cases and, further down, as the sign that a
  // case counts as failed.
  const std::string fallback = std::string(R"({"domain":"kept.example","status":null,"url":null,"cname_target":")") +
                               kDefaultCnameTarget + R"("})";
  struct Case {
    const char* name;
    // What the account holds before the call; `stored_after` is what both memory and the file must
    // hold afterwards.
    std::optional<std::string> stored;
    int status;
    std::string body;
    std::string reply;
    std::optional<std::string> stored_after;
  };
  // Status 200 alone is not success: a record without cname_target does not decode, and
  // success:false is a refusal, so both end in the fallback. A null domain with a target is a
  // valid record: it is passed on, and the stored name stays.
  const Case cases[] = {
      {"named", "kept.example", 200,
       R"({"success":true,"data":{"domain":"shop.example","status":"active","url":"https://shop.example","cname_target":"e"}})",
       R"({"domain":"shop.example","status":"active","url":"https://shop.example","cname_target":"e"})",
       "shop.example"},
      {"without domain", "kept.example", 200, R"({"success":true,"data":{"domain":null,"cname_target":"e"}})",
       R"({"domain":null,"status":null,"url":null,"cname_target":"e"})", "kept.example"},
      {"failed, stored", "kept.example", 500, "down", fallback, "kept.example"},
      {"failed, none stored", std::nullopt, 500, "down", "null", std::nullopt},
      {"no cname_target", "kept.example", 200, R"({"success":true,"data":{"domain":"shop.example"}})", fallback,
       "kept.example"},
      {"refused", "kept.example", 200, R"({"success":false,"data":{"cname_target":"e"},"error":"no"})", fallback,
       "kept.example"},
  };
  for (const Case& c : cases) {
    SiteHarness h(SiteAccount{.custom_domain = c.stored});
    h.service().script("GET", "/api/sync/custom-domain", answer(c.status, c.body));
    log::Capture capture;
    EXPECT_EQ(h.call("get_custom_domain"), ok(c.reply)) << c.name;
    EXPECT_EQ(h.state().api_client->stored_custom_domain(), c.stored_after) << c.name;
    // Kept in a named variable because find() returns a pointer into it.
    const json::Value credentials = h.credentials_on_disk();
    const json::Value* on_disk = credentials.find("custom_domain");
    // The key stays in the file when no domain is stored and then holds null, which is what an
    // empty json::Value stands for.
    EXPECT_EQ(*on_disk, c.stored_after ? json::Value(*c.stored_after) : json::Value()) << c.name;
    // The fallback and a bare null are the two replies a failed fetch can give, and each comes
    // with exactly one warning. The "without domain" reply is an object of nulls, so it does not
    // count as failed.
    bool failed = c.reply == fallback || c.reply == "null";
    EXPECT_EQ(capture.messages(log::Level::Warn, kCommandsLog).size(), failed ? 1u : 0u) << c.name;
  }
}

// Covers a request that gets no HTTP answer at all, where the cases above fail with a status or a
// body.
TEST(CustomDomainLookup, AnUnreachableServiceFallsBackToTheStoredDomain) {
  SiteHarness h(SiteAccount{.custom_domain = "kept.example"}, "http://127.0.0.1:1");  // nothing listens there
  log::Capture capture;
  EXPECT_EQ(h.call("get_custom_domain"),
            ok(std::string(R"({"domain":"kept.example","status":null,"url":null,"cname_target":")") +
               kDefaultCnameTarget + R"("})"));
  auto warnings = capture.messages(log::Level::Warn, kCommandsLog);
  ASSERT_EQ(warnings.size(), 1u);
  // Only the start is compared, since the rest is the connection error's own text.
  EXPECT_TRUE(warnings[0].starts_with("Failed to fetch custom domain from server: ")) << warnings[0];
}

// A lookup saves the reported domain without first comparing it with the stored one.
TEST(CustomDomainLookup, TheSameDomainAgainIsStoredAgain) {
  SiteHarness h(SiteAccount{.custom_domain = "shop.example"});
  h.service().set_custom_domain("shop.example");
  std::string saved = h.credentials_text();
  // Changes the file's layout, so the return of the earlier text can only come from a new save.
  h.rewrite_credentials_compactly();
  log::Capture capture;
  ASSERT_TRUE(h.call("get_custom_domain").ok);
  EXPECT_EQ(h.credentials_text(), saved);
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Cached custom domain from server: shop.example"));
}

}  // namespace
}  // namespace tavio::app::testing
