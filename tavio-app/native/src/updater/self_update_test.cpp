/*
 * Runs the updater end to end against local file servers, with real files in a temporary folder
 * and keys made for the test. The base fixture sets up an update that succeeds; a test changes the
 * feed, the served files or the settings, and then calls update(), which publishes the feed and
 * chains check, download and install. Failure tables pair one such change with a part of the
 * expected error text, and also require the old program to be left alone. A derived fixture moves
 * the feed to plain http on the loopback host, to test which addresses an offer or a redirect may
 * lead to.
 */
#include "updater/self_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_service/fake_service.h"
#include "json/value.h"
#include "self_update_test_support.h"
#include "temp_dir.h"

namespace tavio::app::updater::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFeedPath = "/releases/latest/update.json";
constexpr const char* kOldProgram = "#!/bin/sh\necho old tavio\n";
// Signed as 0.1.5 in the case that offers an old release under a new number.
constexpr const char* kOldRelease = "#!/bin/sh\necho tavio 0.1.5, with a known fault\n";

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// which then differs from the expected program text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Shows whether an install left a temporary file behind. The order of a directory listing is
// unspecified, so the result is compared only with one-name lists.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// A running program 0.1.7 in a folder of its own, a feed server that
// offers 0.2.0 with a package signed by the configured key.
class UpdaterTest : public ::testing::Test {
 public:
  void SetUp() override {
    program_ = folder_.write("bin/tavio", kOldProgram);
    // 0751 differs from the common 0644 and 0755, so a mode carried over from the old file can be
    // told from a default one.
    ASSERT_EQ(::chmod(program_.c_str(), 0751), 0);
    settings_.endpoints = {server_.url(kFeedPath)};
    settings_.pubkey = key_.pubkey();
    settings_.current_version = "0.1.7";
    // The server's certificate is the test's own; without this setting the fetch fails, as the
    // last row of kFailures expects.
    settings_.trusted_certificates = certificate_.pem();
    server_.serve("/packages/tavio-0.2.0", package_);
    feed_["version"] = "0.2.0";
    feed_["notes"] = "Faster sync";
    feed_["pub_date"] = "2026-12-01T10:00:00Z";
    offer_platform(std::string(current_platform()), "/packages/tavio-0.2.0", key_.sign(package_, "0.2.0"));
    // Another platform's entry, which must not be taken.
    offer_platform("windows-x86_64", "/packages/other", key_.sign("other", "0.2.0"));
    server_.serve("/packages/other", "other");
  }

  // Adds or replaces the platform's entry in feed_ only. The server sees it once feed_ is written
  // out and served.
  void offer_platform(const std::string& platform, const std::string& path, const std::string& signature) {
    json::Value entry;
    entry["url"] = server_.url(path);
    entry["signature"] = signature;
    feed_["platforms"][platform] = entry;
  }
  // A reference into feed_, so a test can change one field of the good entry before update()
  // publishes it.
  json::Value& own_entry() { return feed_["platforms"][current_platform()]; }

  // Check, then download and install what it offers.
  Result<void> update() {
    // Served this late so that it includes the changes a test made to feed_. Tests that call
    // check() directly have to serve the feed themselves.
    feed_server_->serve(kFeedPath, feed_.write());
    auto offered = check(settings_);
    // The error is moved into a new std::unexpected because the two results hold different value
    // types.
    if (!offered) return std::unexpected(std::move(offered.error()));
    // Having nothing to offer is a success for check(). It becomes an error here so that the
    // failure table can cover older and equal versions as well.
    if (!*offered) return fail("no update offered");
    // Adds up the chunks and keeps each reported total, for comparison with the package's size
    // afterwards.
    auto count = [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
      received_ += chunk;
      totals_.push_back(total);
    };
    VerifiedPackage package = TRY(download(settings_, **offered, count));
    return install(package, program_);
  }

  // Checks content, mode and folder: a write that was started and given up could leave the program
  // intact and still show as a second name.
  void expect_program_untouched() {
    EXPECT_EQ(read_file(program_), kOldProgram);
    struct stat status{};
    ASSERT_EQ(::stat(program_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0751u);
    EXPECT_EQ(names_in(program_.parent_path()), std::vector<std::string>{"tavio"});
  }

  tavio::testing::TempDir folder_;
  fs::path program_;
  MinisignKey key_;
  TestCertificate certificate_;
  // Has to be declared after certificate_, which it is built from: members are initialised in the
  // order of their declaration.
  FileServer server_{certificate_};
  // Where update() publishes the feed. LoopbackFeedTest points it at its plain http server.
  FileServer* feed_server_ = &server_;
  // The literal is split after \x7f because the E that follows is a hexadecimal digit and would be
  // read as part of the escape. The whole is 21 + 300000 = 300021 bytes.
  std::string package_ = std::string("\x7f" "ELF new tavio 0.2.0\n") + std::string(300000, 'x');
  json::Value feed_;
  UpdaterSettings settings_;
  std::uint64_t received_ = 0;
  std::vector<std::optional<std::uint64_t>> totals_;
};

TEST_F(UpdaterTest, AGoodPackageReplacesTheProgramAndKeepsItsMode) {
  auto updated = update();
  ASSERT_TRUE(updated) << updated.error().chain();
  EXPECT_EQ(read_file(program_), package_);
  struct stat status{};
  ASSERT_EQ(::stat(program_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0751u);
  // A single name means that the file written beside the program was renamed over it and not left
  // there.
  EXPECT_EQ(names_in(program_.parent_path()), std::vector<std::string>{"tavio"});
  EXPECT_EQ(received_, package_.size());
  ASSERT_FALSE(totals_.empty());
  // The total is expected with the very first chunk, so that progress can be shown as a share from
  // the start.
  EXPECT_EQ(totals_.front(), package_.size());
}

TEST_F(UpdaterTest, TheCheckOffersTheFeedsVersionAndNotes) {
  server_.serve(kFeedPath, feed_.write());
  auto offered = check(settings_);
  ASSERT_TRUE(offered) << offered.error().chain();
  // The outer result says that the check worked, the inner optional that it found a newer version;
  // both are needed before the fields are read.
  ASSERT_TRUE(*offered);
  EXPECT_EQ((*offered)->version, "0.2.0");
  EXPECT_EQ((*offered)->notes, "Faster sync");
  EXPECT_EQ((*offered)->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ((*offered)->package.url, server_.url("/packages/tavio-0.2.0"));
  EXPECT_EQ((*offered)->feed, feed_);
}

// The package stands at the top level of the feed, with no platforms object. The signature is of
// the "Ed" kind, made over the file itself and not its hash, so this also covers that path through
// a whole install.
TEST_F(UpdaterTest, AFeedWithoutPlatformsOffersItsOwnPackage) {
  feed_ = json::Value();
  feed_["version"] = "1.0.0";
  feed_["url"] = server_.url("/packages/tavio-0.2.0");
  feed_["signature"] =
      key_.sign(package_, {.prehashed = false, .trusted_comment = MinisignKey::release_comment("1.0.0")});
  auto updated = update();
  ASSERT_TRUE(updated) << updated.error().chain();
  EXPECT_EQ(read_file(program_), package_);
}

// One way to spoil the good setup. The arrange function gets the fixture from outside the class,
// which is why the fixture's members are public.
struct FailureCase {
  const char* name;
  std::function<void(UpdaterTest&)> arrange;
  std::string error;  // a part of the failure text
};

// Rows follow the path of an update: signature and signed version, addresses, missing documents,
// version comparison, then the feed's form and the server's certificate. A new row needs a name
// that stays unique once case_name() has dropped its punctuation.
const FailureCase kFailures[] = {
    {"tampered package",
     [](UpdaterTest& t) { t.server_.serve("/packages/tavio-0.2.0", t.package_ + "!"); },
     "signature does not match the package"},
    {"signed by another key",
     [](UpdaterTest& t) { t.own_entry()["signature"] = MinisignKey().sign(t.package_, "0.2.0"); },
     "not with the configured key"},
    {"another key under the configured key id",
     [](UpdaterTest& t) {
       // With the configured key's id on it, the signature passes the id comparison made before
       // the download, so only the signature check over the bytes can refuse it.
       t.own_entry()["signature"] = MinisignKey().with_key_id_of(t.key_).sign(t.package_, "0.2.0");
     },
     "signature does not match the package"},
    {"tampered trusted comment",
     [](UpdaterTest& t) {
       // The package signature is good and the comment shown still names 0.2.0, so the version
       // check would accept it. That leaves the global signature over the comment to fail.
       t.own_entry()["signature"] = t.key_.sign(
           t.package_, {.trusted_comment = MinisignKey::release_comment("0.2.0"),
                        .shown_comment = "timestamp:1700000000\tfile:other\tversion:0.2.0"});
     },
     "trusted comment does not verify"},
    {"older signed release offered as a newer version",
     [](UpdaterTest& t) {
       // 99.0.0 passes the check as newer than 0.1.7, and the old release's signature is valid
       // under the configured key. Only the comparison of the signed 0.1.5 with the offered 99.0.0
       // stops it.
       t.feed_["version"] = "99.0.0";
       t.server_.serve("/packages/tavio-0.2.0", kOldRelease);
       t.own_entry()["signature"] = t.key_.sign(kOldRelease, "0.1.5");
     },
     "The update package is signed as version 0.1.5, not as the offered version 99.0.0"},
    {"signature that names no version",
     [](UpdaterTest& t) {
       // A validly signed comment with other fields but no version: field is refused, not taken to
       // mean the offered version.
       t.own_entry()["signature"] = t.key_.sign(t.package_, {.trusted_comment = "timestamp:1700000000\tfile:tavio"});
     },
     "The update signature names no version"},
    {"signature that names two versions",
     [](UpdaterTest& t) {
       // The first field matches the offer and the second does not. The answer must not depend on
       // which is read first, so naming two is an error in itself.
       t.own_entry()["signature"] =
           t.key_.sign(t.package_, {.trusted_comment = "file:tavio\tversion:0.2.0\tversion:0.1.5"});
     },
     "names more than one version"},
    {"legacy signature over another file",
     [](UpdaterTest& t) {
       // Repeats the mismatch for the "Ed" kind, which is checked over the content and not over
       // its hash.
       t.own_entry()["signature"] = t.key_.sign(
           "another file", {.prehashed = false, .trusted_comment = MinisignKey::release_comment("0.2.0")});
     },
     "signature does not match the package"},
    {"signature that is no signature",
     [](UpdaterTest& t) { t.own_entry()["signature"] = to_base64("untrusted comment: x\nabc\n"); },
     "not a minisign signature"},
    {"http endpoint",
     [](UpdaterTest& t) { t.settings_.endpoints = {"http://127.0.0.1:1/releases/latest/update.json"}; },
     "The configured updater endpoint must use a secure protocol like `https`."},
    {"http package address",
     [](UpdaterTest& t) { t.own_entry()["url"] = "http://127.0.0.1:1/packages/tavio-0.2.0"; },
     "package's address must use https"},
    {"no feed document",
     [](UpdaterTest& t) { t.settings_.endpoints = {t.server_.url("/releases/missing/update.json")}; },
     "404 Not Found"},
    {"package missing", [](UpdaterTest& t) { t.own_entry()["url"] = t.server_.url("/packages/gone"); },
     "The update package answered 404 Not Found"},
    {"older version", [](UpdaterTest& t) { t.feed_["version"] = "0.1.6"; }, "no update offered"},
    {"same version", [](UpdaterTest& t) { t.feed_["version"] = "v0.1.7+build.9"; }, "no update offered"},
    {"pre-release of the running version", [](UpdaterTest& t) { t.feed_["version"] = "0.1.7-rc.1"; },
     "no update offered"},
    {"version that is not semantic", [](UpdaterTest& t) { t.feed_["version"] = "0.2"; },
     "is not a semantic version"},
    {"no package for this platform",
     [](UpdaterTest& t) { t.feed_["platforms"] = json::Value::object(); },
     "offers no package for"},
    {"feed that is not a feed", [](UpdaterTest& t) { t.feed_ = json::Value("0.2.0"); },
     "The update feed is not valid"},
    {"server certificate not trusted", [](UpdaterTest& t) { t.settings_.trusted_certificates.reset(); },
     "could not be fetched"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class UpdateFailure : public UpdaterTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure leaves the program as it was and nothing beside it.
TEST_P(UpdateFailure, InstallsNothing) {
  // Must run before update(), which writes the feed out.
  GetParam().arrange(*this);
  auto updated = update();
  ASSERT_FALSE(updated);
  EXPECT_NE(updated.error().message().find(GetParam().error), std::string::npos) << updated.error().message();
  expect_program_untouched();
}

// "tampered package" -> "TamperedPackage"
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest accepts only letters, digits and underscores in these names. Other characters are
  // dropped and the next letter is raised: "pre-release of the running version" gives
  // "PreReleaseOfTheRunningVersion".
  std::string name;
  bool upper = true;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    // The cast is needed because std::isalnum is undefined for negative char values.
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Updater, UpdateFailure, ::testing::ValuesIn(kFailures), case_name<FailureCase>);

TEST_F(UpdaterTest, ASignatureMayNameItsVersionAsATagAmongBlankSeparatedFields) {
  // The 0.2.0 inside the file field does not count, since a field has to begin with version:. The
  // blank ends that field, and v0.2.0 equals the offered 0.2.0.
  own_entry()["signature"] = key_.sign(package_, {.trusted_comment = "file:tavio-0.2.0.bin version:v0.2.0"});
  auto updated = update();
  ASSERT_TRUE(updated) << updated.error().chain();
  EXPECT_EQ(read_file(program_), package_);
}

// The check offers only newer versions; a download handed an update of the
// running version itself, signed as such, still refuses it.
TEST_F(UpdaterTest, ADownloadRefusesAPackageThatIsNotNewerThanTheRunningVersion) {
  server_.serve("/packages/tavio-0.1.7", kOldProgram);
  // Built by hand because check() would not return it for a running 0.1.7. Offer and signature
  // agree on 0.1.7, so the comparison with the running version is the one that refuses.
  Update update{.version = "0.1.7",
                .notes = std::nullopt,
                .pub_date = std::nullopt,
                .package = {server_.url("/packages/tavio-0.1.7"), key_.sign(kOldProgram, "0.1.7")},
                .feed = json::Value()};
  auto package = download(settings_, update, {});
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().message(), "The update package's version 0.1.7 is not newer than the running version 0.1.7");
}

TEST_F(UpdaterTest, AnHttpEndpointIsRefusedBeforeAnythingIsSent) {
  // Built without a certificate, this server speaks plain http. It does have the feed, so a
  // request sent to it would be answered and counted.
  FileServer plain;
  plain.serve(kFeedPath, feed_.write());
  settings_.endpoints = {plain.url(kFeedPath)};
  auto offered = check(settings_);
  ASSERT_FALSE(offered);
  EXPECT_EQ(offered.error().message(), "The configured updater endpoint must use a secure protocol like `https`.");
  EXPECT_EQ(plain.requests(), 0);
}

// The local service of `make run` has no feed document: a check over plain
// http, allowed for it, says so with the status that counts as no update.
TEST_F(UpdaterTest, ALocalServiceWithoutAFeedAnswers404OverPlainHttp) {
  tavio::testing::FakeService service;
  settings_.endpoints = {service.url() + kFeedPath};
  // Without this the address would be refused before the service is asked, and the 404 would not
  // be seen.
  settings_.insecure_transport = true;
  auto offered = check(settings_);
  ASSERT_FALSE(offered);
  EXPECT_EQ(offered.error().message(), "The update feed answered 404 Not Found");
}

// A feed on the loopback host over plain http, as `make run` names its
// local service's. Every address it leads to, by an offer or a redirect,
// passes the same rule before it is asked: another host (127.0.0.2 here) only
// over https.
class LoopbackFeedTest : public UpdaterTest {
 public:
  // The base setup has to run first: it fills the feed and settings whose addresses are then moved
  // to the plain http server.
  void SetUp() override {
    UpdaterTest::SetUp();
    feed_server_ = &local_;
    settings_.endpoints = {local_.url(kFeedPath)};
    settings_.insecure_transport = true;
    local_.serve("/packages/tavio-0.2.0", package_);
    own_entry()["url"] = local_.url("/packages/tavio-0.2.0");
    // The other host has both the feed and the package, so a request that did reach it would find
    // something and not end in a 404.
    other_host_.serve(kFeedPath, feed_.write());
    other_host_.serve("/packages/tavio-0.2.0", package_);
  }

  FileServer local_;
  FileServer other_host_{"127.0.0.2"};
};

TEST_F(LoopbackFeedTest, FollowsRedirectsThatKeepToTheRule) {
  local_.redirect(kFeedPath, local_.url("/releases/moved/update.json"));
  local_.serve("/releases/moved/update.json", feed_.write());
  // The redirect leads from plain http on the loopback host to the https server, whose certificate
  // the settings still trust from the base setup.
  local_.redirect("/packages/tavio-0.2.0", server_.url("/packages/tavio-0.2.0"));
  auto updated = update();
  ASSERT_TRUE(updated) << updated.error().chain();
  EXPECT_EQ(read_file(program_), package_);
}

// Separate from FailureCase because these changes need local_ and other_host_, which only
// LoopbackFeedTest has.
struct LoopbackCase {
  const char* name;
  std::function<void(LoopbackFeedTest&)> arrange;
  std::string error;  // a part of the failure text
};

void PrintTo(const LoopbackCase& c, std::ostream* out) { *out << c.name; }

// The three ways to be led to the other host. In the first, update() still serves a feed at the
// same path afterwards, so the case relies on the server answering with the redirect.
const LoopbackCase kOtherHost[] = {
    {"feed redirected", [](LoopbackFeedTest& t) { t.local_.redirect(kFeedPath, t.other_host_.url(kFeedPath)); },
     "The update feed redirects to http://127.0.0.2:"},
    {"package offered there",
     [](LoopbackFeedTest& t) { t.own_entry()["url"] = t.other_host_.url("/packages/tavio-0.2.0"); },
     "The update package's address must use https"},
    {"package redirected",
     [](LoopbackFeedTest& t) {
       t.local_.redirect("/packages/tavio-0.2.0", t.other_host_.url("/packages/tavio-0.2.0"));
     },
     "The update package redirects to http://127.0.0.2:"},
};

class OtherHostOverPlainHttp : public LoopbackFeedTest, public ::testing::WithParamInterface<LoopbackCase> {};

TEST_P(OtherHostOverPlainHttp, IsAskedNothing) {
  GetParam().arrange(*this);
  auto updated = update();
  ASSERT_FALSE(updated);
  EXPECT_NE(updated.error().message().find(GetParam().error), std::string::npos) << updated.error().message();
  // The error text alone could also come after a request; the count shows that the address was
  // refused before one was sent.
  EXPECT_EQ(other_host_.requests(), 0);
  expect_program_untouched();
}

TEST_F(UpdaterTest, AnInstallFollowsALinkToTheProgramFile) {
  fs::path link = folder_ / "tavio-link";
  fs::create_symlink(program_, link);
  // update() is now given the link as the program's path, as when a program is started through
  // one.
  program_ = link;
  auto updated = update();
  ASSERT_TRUE(updated) << updated.error().chain();
  // The link must survive and the file it points to must change. A rename over the link itself
  // would fail both checks.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(folder_ / "bin/tavio"), package_);
}

INSTANTIATE_TEST_SUITE_P(Updater, OtherHostOverPlainHttp, ::testing::ValuesIn(kOtherHost), case_name<LoopbackCase>);

}  // namespace
}  // namespace tavio::app::updater::testing
