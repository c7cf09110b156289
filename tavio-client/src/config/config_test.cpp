/*
 * Runs Config::load and Config::save against a real file in a temporary per-user folder. The
 * saving tests compare the file byte for byte, or show that a failed save left the old one alone.
 * The loading tests write a text by hand, then compare the decoded Config or the whole error
 * chain, so a change in field order, wording or column counting shows up.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/file_limits.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "config/paths.h"
#include "file_size_limit.h"
#include "text/quote.h"
#include "user_folders_env.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so each has its own `env_`.
class ConfigFile : public ::testing::Test {
 protected:
  fs::path path() const { return *config_file_path(); }
  // The path is spelled out here, whereas path() asks config_file_path; load finds this text only
  // while the two agree.
  void write(std::string_view text) const { env_.root().write(".config/tavio/tavio-client/config.json", text); }
  // The first dereference opens the Result, the second the optional, so the file must exist when
  // this is called.
  std::string content() const { return **read_text_file(path(), kSettingsFileLimit); }

  testing::UserFoldersEnv env_;
};

// Keys follow the order of json_fields, an unset optional is written as null instead of being left
// out, and no newline ends the file.
TEST_F(ConfigFile, SavedDefaultsAreByteExactAndLoadBack) {
  ASSERT_TRUE(Config::defaults().save());
  EXPECT_EQ(content(),
            "{\n"
            "  \"subdomain\": null,\n"
            "  \"root_folder\": null,\n"
            "  \"api_base_url\": \"https://api.tavio.app\",\n"
            "  \"show_debug_logs\": false\n"
            "}");
  auto loaded = Config::load();
  ASSERT_TRUE(loaded) << loaded.error().chain();
  EXPECT_EQ(*loaded, Config::defaults());
}

// Backslashes and quotes each gain a backslash: the path C:\Sites\"blog" is stored as
// C:\\Sites\\\"blog\" and must load back unchanged.
TEST_F(ConfigFile, SavedValuesAreEscaped) {
  Config config{
      .subdomain = "my-site",
      .root_folder = fs::path("C:\\Sites\\\"blog\""),
      .api_base_url = "http://127.0.0.1:8080/",
      .show_debug_logs = true,
  };
  log::Capture capture;
  ASSERT_TRUE(config.save());
  EXPECT_EQ(content(),
            "{\n"
            "  \"subdomain\": \"my-site\",\n"
            "  \"root_folder\": \"C:\\\\Sites\\\\\\\"blog\\\"\",\n"
            "  \"api_base_url\": \"http://127.0.0.1:8080/\",\n"
            "  \"show_debug_logs\": true\n"
            "}");
  EXPECT_TRUE(capture.contains(log::Level::Info, kConfigLog, "Saved config to " + quote_text(path().native())));
  EXPECT_EQ(Config::load(), config);
}

TEST_F(ConfigFile, MissingFileGivesDefaultsAndCreatesNothing) {
  log::Capture capture;
  auto loaded = Config::load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, Config::defaults());
  EXPECT_EQ(capture.messages(log::Level::Info, kConfigLog), std::vector<std::string>{"No config found, using defaults"});
  // Looking for the file must not leave even its parent folder behind.
  EXPECT_FALSE(fs::exists(env_.root() / ".config"));
}

// What a hand edit may do: reorder keys, add unknown ones with nested values, surround the
// document with white space, and leave optional fields out or null. Each row has the URL, the one
// field that can't be missing.
TEST_F(ConfigFile, HandWrittenFiles) {
  struct Case {
    const char* text;
    Config expected;
  };
  const std::string url = "https://example.test";
  const Case cases[] = {
      {R"({"api_base_url": "https://example.test"})", {.api_base_url = url}},
      {R"({"subdomain": null, "root_folder": null, "api_base_url": "https://example.test"})", {.api_base_url = url}},
      {"\t{\"api_base_url\":\"https://example.test\",\"show_debug_logs\":true} \r\n",
       {.api_base_url = url, .show_debug_logs = true}},
      {R"({"theme": {"dark": [1, 2, {"x": null}]}, "api_base_url": "https://example.test", "z": 1})",
       {.api_base_url = url}},
      {R"({"root_folder": "/home/ana/site", "subdomain": "ana", "api_base_url": "https://example.test"})",
       {.subdomain = "ana", .root_folder = fs::path("/home/ana/site"), .api_base_url = url}},
      // The array form, in declaration order; the flag may be left off.
      {R"(["ana", "/s", "https://example.test", true])",
       {.subdomain = "ana", .root_folder = fs::path("/s"), .api_base_url = url, .show_debug_logs = true}},
      {R"([null, null, "https://example.test"])", {.api_base_url = url}},
  };
  for (const auto& c : cases) {
    write(c.text);
    auto loaded = Config::load();
    ASSERT_TRUE(loaded) << c.text << ": " << loaded.error().chain();
    EXPECT_EQ(*loaded, c.expected) << c.text;
  }
}

// Columns count from 1 and name the last character read when the error was found. The duplicate
// key is reported at column 36, the closing quote of the second `api_base_url`; the null URL at
// 21, the final letter of null. `show_debug_logs` may be absent, yet null is still refused for it.
TEST_F(ConfigFile, InvalidDocumentsFailToParse) {
  struct Case {
    const char* text;
    const char* cause;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "missing field `api_base_url` at line 1 column 2"},
      {R"({"subdomain": "a"})", "missing field `api_base_url` at line 1 column 18"},
      {R"({"api_base_url": "a", "api_base_url": "a"})", "duplicate field `api_base_url` at line 1 column 36"},
      {R"({"api_base_url": "a", "show_debug_logs": null})",
       "invalid type: null, expected a boolean at line 1 column 45"},
      {R"({"api_base_url": null})", "invalid type: null, expected a string at line 1 column 21"},
      {R"({"api_base_url": 5})", "invalid type: integer `5`, expected a string at line 1 column 18"},
      {R"({"api_base_url": "a"} x)", "trailing characters at line 1 column 23"},
      {R"("https://example.test")",
       "invalid type: string \"https://example.test\", expected struct Config at line 1 column 22"},
      {R"([null, null])", "invalid length 2, expected struct Config with 4 elements at line 1 column 12"},
  };
  for (const auto& c : cases) {
    write(c.text);
    auto loaded = Config::load();
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error().chain(), std::string("Failed to parse config JSON: ") + c.cause) << c.text;
  }
}

TEST_F(ConfigFile, UnreadableFileFailsToRead) {
  // The byte c3 opens a two-byte UTF-8 sequence, but 28 can't continue one, so the text is refused
  // before any JSON is decoded.
  write("{\"api_base_url\": \"\xc3\x28\"}");
  auto not_text = Config::load();
  ASSERT_FALSE(not_text);
  EXPECT_EQ(not_text.error().chain(),
            "Failed to read config from " + quote_text(path().native()) + ": stream did not contain valid UTF-8");

  // A folder in the file's place counts as a read error and not as a missing file, so the defaults
  // are not used.
  fs::remove(path());
  fs::create_directories(path());
  auto folder = Config::load();
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().chain(),
            "Failed to read config from " + quote_text(path().native()) + ": Is a directory (os error 21)");
}

// A Config has nowhere to keep `legacy`, and save writes the file from the struct alone, so
// loading and saving loses the key.
TEST_F(ConfigFile, UnknownKeysAreDroppedAtTheNextSave) {
  write(R"({"api_base_url": "https://example.test", "legacy": {"a": 1}})");
  log::Capture capture;
  auto loaded = Config::load();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(capture.contains(log::Level::Info, kConfigLog, "Loaded config from " + quote_text(path().native())));
  ASSERT_TRUE(loaded->save());
  EXPECT_EQ(content().find("legacy"), std::string::npos) << content();
}

TEST_F(ConfigFile, PathThatIsNotUtf8IsNotSavedAndTheFileStays) {
  ASSERT_TRUE(Config::defaults().save());
  std::string before = content();
  Config config = Config::defaults();
  // The byte ff occurs in no valid UTF-8 text.
  config.root_folder = fs::path("/home/ana/\xff");
  auto saved = config.save();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().chain(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(content(), before);
}

TEST_F(ConfigFile, FailedWriteLeavesTheOldFile) {
  ASSERT_TRUE(Config::defaults().save());
  std::string before = content();
  Config config = Config::defaults();
  // This makes the encoded text longer than 10000 bytes, well past the 4096-byte limit below, so
  // the write has to fail. The lambda keeps `limit` alive for the save alone.
  config.subdomain = std::string(10000, 's');
  Result<void> saved = [&] {
    testing::FileSizeLimit limit(4096);
    return config.save();
  }();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().chain(), "File too large (os error 27)");
  EXPECT_EQ(content(), before);
}

// With a plain file at .config/tavio, no tavio-client folder can be made beneath it.
TEST_F(ConfigFile, SaveFailsWhenTheFolderCannotBeMade) {
  env_.root().write(".config/tavio", "a file");
  auto saved = Config::defaults().save();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().chain(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace tavio
