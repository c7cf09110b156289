/*
 * Exercises the credentials file on a real temporary folder: exact bytes, permissions, log lines,
 * tolerated and refused documents, and failed writes. The fixture supplies one path that save,
 * load and remove all work on, and writes hand-made text there where a test needs content that
 * save would not produce. Captured log events prove both that expected lines appear and that no
 * token leaks into them. The error tests compare whole message chains, so a change in wording or
 * position breaks them.
 */
#include "auth/credential_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "base/file_io.h"
#include "base/file_limits.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "file_size_limit.h"
#include "temp_dir.h"
#include "text/quote.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;

// The mask drops the file type bits that stat also reports, so a regular file's 0100600 compares
// equal to 0600. If stat fails, the test is marked failed and 0 is returned.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Both tokens contain "secret" and no other field does, so a log scan for that word finds a leaked
// token. The nested user_id is empty while the outer one is set, which keeps the two apart in
// comparisons.
StoredCredentials sample() {
  return StoredCredentials{
      .email = "ana@example.com",
      .tokens = {"access-secret", "refresh-secret", 1'700'000'000, std::nullopt},
      .subdomain = std::nullopt,
      .custom_domain = "ana.example",
      .user_id = "u-1",
  };
}

class CredentialsFile : public ::testing::Test {
 protected:
  // The "data" folder is not made by the fixture itself, so a save into a fresh fixture has to
  // create it.
  fs::path path() const { return dir_ / "data" / "credentials.json"; }
  void write(std::string_view text) const { dir_.write("data/credentials.json", text); }
  // The first star unwraps the Result and the second the optional, so the file must exist and be
  // readable.
  std::string content() const { return **read_text_file(path(), kSettingsFileLimit); }

  // Turns "no file" into an error, so tests can compare against plain credentials without
  // unwrapping an optional.
  Result<StoredCredentials> load_present() const {
    auto loaded = TRY(CredentialStore::load(path()));
    if (!loaded) return fail("no credentials");
    return *loaded;
  }

  testing::TempDir dir_;
};

TEST_F(CredentialsFile, SaveIsByteExactOwnerOnlyAndLoadsBack) {
  // Starts before the save, so that the events of both the save and the load below are seen.
  log::Capture capture;
  ASSERT_TRUE(CredentialStore::save(path(), sample()));
  // Empty optional fields are written as null instead of being left out, and no newline follows
  // the last brace.
  EXPECT_EQ(content(),
            "{\n"
            "  \"email\": \"ana@example.com\",\n"
            "  \"tokens\": {\n"
            "    \"access_token\": \"access-secret\",\n"
            "    \"refresh_token\": \"refresh-secret\",\n"
            "    \"access_token_expires_at\": 1700000000,\n"
            "    \"user_id\": null\n"
            "  },\n"
            "  \"subdomain\": null,\n"
            "  \"custom_domain\": \"ana.example\",\n"
            "  \"user_id\": \"u-1\"\n"
            "}");
  EXPECT_EQ(mode_of(path()), 0600u);
  EXPECT_EQ(mode_of(path().parent_path()), 0700u);
  EXPECT_TRUE(capture.contains(log::Level::Debug, kAuthLog, "Saved credentials to " + quote_text(path().native())));

  EXPECT_EQ(load_present(), sample());
  EXPECT_TRUE(capture.contains(log::Level::Debug, kAuthLog, "Loaded credentials for ana@example.com"));
  for (const auto& event : capture.events()) {
    EXPECT_EQ(event.message.find("secret"), std::string::npos) << event.message;
  }
}

TEST_F(CredentialsFile, NoFileLoadsAsNoneSilently) {
  log::Capture capture;
  auto loaded = CredentialStore::load(path());
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
  // Absence is not worth a log line: even the debug message belongs to a successful load only.
  EXPECT_TRUE(capture.events().empty());
}

TEST_F(CredentialsFile, HandWrittenFiles) {
  // The largest unsigned 64-bit value, 18446744073709551615, which one of the documents below
  // gives as its expiry.
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* text;
    StoredCredentials expected;
  };
  // Unknown keys are skipped at both levels, keys may come in any order, and absent optional
  // fields read as empty. In the fourth document the outer "user_id" fills only the account's own
  // field, not the one in the tokens.
  const Case cases[] = {
      // The keys of the service's token answers read like the file's own.
      {R"({"email": "a@b.c", "tokens": {"accessToken": "A", "refreshToken": "R", "userId": "u"}})",
       {.email = "a@b.c", .tokens = {"A", "R", std::nullopt, "u"}}},
      // "expiresIn" is taken as the instant, not as a lifetime.
      {R"({"email": "a@b.c", "tokens": {"access_token": "A", "refresh_token": "R", "expiresIn": 900}})",
       {.email = "a@b.c", .tokens = {"A", "R", 900, std::nullopt}}},
      {R"({"email": "a@b.c", "tokens": {"access_token": "A", "refresh_token": "R",
           "access_token_expires_at": 18446744073709551615, "user_id": null},
           "subdomain": null, "custom_domain": null, "user_id": null, "extra": [true]})",
       {.email = "a@b.c", .tokens = {"A", "R", kMax, std::nullopt}}},
      {R"({"tokens": {"refresh_token": "R", "access_token": "A", "future": {}}, "user_id": "u", "email": "a@b.c"})",
       {.email = "a@b.c", .tokens = {"A", "R", std::nullopt, std::nullopt}, .user_id = "u"}},
      // The array form, for the record and the nested pair.
      {R"(["a@b.c", ["A", "R", 5, null], "sub", null, "u"])",
       {.email = "a@b.c", .tokens = {"A", "R", 5, std::nullopt}, .subdomain = "sub", .user_id = "u"}},
  };
  for (const auto& c : cases) {
    write(c.text);
    auto loaded = load_present();
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(loaded) << c.text << ": " << loaded.error().chain();
    EXPECT_EQ(*loaded, c.expected) << c.text;
  }
}

TEST_F(CredentialsFile, FileWithoutExpiryNeverAsksForRefresh) {
  write(R"({"email": "a@b.c", "tokens": {"access_token": "A", "refresh_token": "R"}})");
  auto loaded = load_present();
  ASSERT_TRUE(loaded);
  // Without an expiry there is nothing to compare with the clock, so no refresh is requested.
  EXPECT_FALSE(loaded->tokens.needs_refresh());

  write(R"({"email": "a@b.c", "tokens": {"access_token": "A", "refresh_token": "R", "expiresIn": 900}})");
  loaded = load_present();
  ASSERT_TRUE(loaded);
  // 900 is taken as an instant, which lies far in the past, so the token counts as due for
  // renewal.
  EXPECT_TRUE(loaded->tokens.needs_refresh());
}

TEST_F(CredentialsFile, AlternativeKeysAndAbsentFieldsAreWrittenInFileForm) {
  write(R"({"email": "a@b.c", "tokens": {"accessToken": "A", "refreshToken": "R", "userId": "u"}})");
  auto loaded = load_present();
  ASSERT_TRUE(loaded);
  // Saving what was loaded converts the file: accessToken comes back as access_token, and fields
  // that were absent appear as null.
  ASSERT_TRUE(CredentialStore::save(path(), *loaded));
  EXPECT_EQ(content(),
            "{\n"
            "  \"email\": \"a@b.c\",\n"
            "  \"tokens\": {\n"
            "    \"access_token\": \"A\",\n"
            "    \"refresh_token\": \"R\",\n"
            "    \"access_token_expires_at\": null,\n"
            "    \"user_id\": \"u\"\n"
            "  },\n"
            "  \"subdomain\": null,\n"
            "  \"custom_domain\": null,\n"
            "  \"user_id\": null\n"
            "}");
}

TEST_F(CredentialsFile, InvalidDocumentsFailToParse) {
  struct Case {
    const char* text;
    const char* cause;
  };
  // A missing field is noticed at the closing brace: in the second row column 18 is the last
  // character. A duplicate is noticed at the end of the repeated key, and accessToken counts as a
  // repeat of access_token. 18446744073709551616 is one too large for 64 bits, so it is read as
  // floating point and fails on its type, whereas -1 fails on its value.
  const Case cases[] = {
      {R"({"tokens": {"access_token": "A", "refresh_token": "R"}})", "missing field `email` at line 1 column 55"},
      {R"({"email": "a@b.c"})", "missing field `tokens` at line 1 column 18"},
      {R"({"email": "a@b.c", "tokens": {"access_token": "A"}})", "missing field `refresh_token` at line 1 column 50"},
      {R"({"email": "a@b.c", "tokens": {"access_token": "A", "accessToken": "B", "refresh_token": "R"}})",
       "duplicate field `access_token` at line 1 column 64"},
      {R"({"email": "a@b.c", "email": "a@b.c", "tokens": {}})", "duplicate field `email` at line 1 column 26"},
      {R"({"email": "a@b.c", "tokens": {"access_token": "A", "refresh_token": "R", "expiresIn": -1}})",
       "invalid value: integer `-1`, expected u64 at line 1 column 88"},
      {R"({"email": "a@b.c", "tokens": {"access_token": "A", "refresh_token": "R", "expiresIn": 1.5}})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 89"},
      {R"({"email": "a@b.c", "tokens": {"access_token": "A", "refresh_token": "R", "expiresIn": 18446744073709551616}})",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 106"},
      {R"({"email": null, "tokens": {"access_token": "A", "refresh_token": "R"}})",
       "invalid type: null, expected a string at line 1 column 14"},
      {R"({"email": "a@b.c", "tokens": "A"})", "invalid type: string \"A\", expected struct TokenPair at line 1 column 32"},
      {R"(true)", "invalid type: boolean `true`, expected struct StoredCredentials at line 1 column 4"},
      {R"(["a@b.c"])", "invalid length 1, expected struct StoredCredentials with 5 elements at line 1 column 9"},
      {R"({"email": "a@b.c", "tokens": {"access_token": "A", "refresh_token": "R"}},)",
       "trailing characters at line 1 column 74"},
  };
  for (const auto& c : cases) {
    write(c.text);
    auto loaded = CredentialStore::load(path());
    ASSERT_FALSE(loaded) << c.text;
    // The chain joins the context and the cause with a colon, so this checks both at once.
    EXPECT_EQ(loaded.error().chain(), std::string("Failed to parse credentials: ") + c.cause) << c.text;
  }
}

TEST_F(CredentialsFile, UnreadableFileFailsToRead) {
  // The byte 0xFE cannot occur in UTF-8. The failure therefore comes from reading, before any
  // parsing, and its message names the path.
  write("{\"email\": \"\xfe\"}");
  auto loaded = CredentialStore::load(path());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().chain(),
            "Failed to read credentials from " + quote_text(path().native()) + ": stream did not contain valid UTF-8");
}

TEST_F(CredentialsFile, FailedSaveLeavesTheOldFileIntact) {
  ASSERT_TRUE(CredentialStore::save(path(), sample()));
  std::string before = content();
  StoredCredentials bigger = sample();
  // The token alone exceeds the 4096-byte limit set below, so the new file cannot be written in
  // full.
  bigger.tokens.access_token = std::string(10000, 'a');
  // The lambda confines the limit to the save; it is lifted again before the checks read files or
  // report results.
  Result<void> saved = [&] {
    testing::FileSizeLimit limit(4096);
    return CredentialStore::save(path(), bigger);
  }();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().chain(), "File too large (os error 27)");
  EXPECT_EQ(content(), before);
  // A single entry in the folder means that the failed save left no temporary file beside the old
  // one.
  EXPECT_EQ(std::distance(fs::directory_iterator(path().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CredentialsFile, RemoveTwiceLogsOnce) {
  ASSERT_TRUE(CredentialStore::save(path(), sample()));
  // Created after the save, so only the two removals are recorded; the second finds nothing and
  // stays silent.
  log::Capture capture;
  EXPECT_TRUE(CredentialStore::remove(path()));
  EXPECT_FALSE(fs::exists(path()));
  EXPECT_TRUE(CredentialStore::remove(path()));
  EXPECT_EQ(capture.messages(log::Level::Info, kAuthLog), std::vector<std::string>{"Deleted credentials"});

  // Puts a folder where the file was. On Linux unlink refuses it with EISDIR, which is not one of
  // the errors that count as already gone, so the caller gets it.
  fs::create_directories(path());
  auto folder = CredentialStore::remove(path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().chain(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace tavio
