// The settings files as they come from disk: the bytes are written to
// config.json or credentials.json and read through the loaders. A file
// loads exactly when its text decodes, and whatever loads saves and loads
// again as the same record. The first byte picks the file.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "auth/credential_store.h"
#include "base/file_limits.h"
#include "config/config.h"
#include "config/paths.h"
#include "fuzz_check.h"
#include "json/record.h"
#include "memory_temp_folder.h"
#include "temp_dir.h"
#include "text/utf8.h"

namespace {

using tavio::Config;
using tavio::CredentialStore;
using tavio::StoredCredentials;

const tavio::testing::TempDir& home() {
  static const bool in_memory = (use_memory_temp_folder(), true);
  static const tavio::testing::TempDir dir;
  static const bool pointed = [] {
    return ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1) == 0 &&
           ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1) == 0;
  }();
  FUZZ_CHECK(in_memory && pointed);
  return dir;
}

void put(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

void config_file(std::string_view text) {
  auto path = tavio::config_file_path();
  FUZZ_CHECK(path);
  put(*path, text);
  auto loaded = Config::load();
  auto decoded = tavio::json::decode<Config>(text);
  FUZZ_CHECK(loaded.has_value() == decoded.has_value());
  if (!loaded) return;
  FUZZ_CHECK(*loaded == *decoded);

  auto saved = loaded->save();
  if (loaded->root_folder && !tavio::is_valid_utf8(loaded->root_folder->native())) {
    FUZZ_CHECK(!saved && saved.error().message() == "path contains invalid UTF-8 characters");
    return;
  }
  FUZZ_CHECK(saved);
  auto again = Config::load();
  FUZZ_CHECK(again && *again == *loaded);
}

void credentials_file(std::string_view text) {
  const auto path = home() / "data" / "tavio" / "tavio-client" / "credentials.json";
  put(path, text);
  auto loaded = CredentialStore::load(path);
  auto decoded = tavio::json::decode<StoredCredentials>(text);
  FUZZ_CHECK(loaded.has_value() == decoded.has_value());
  if (!loaded) return;
  FUZZ_CHECK(*loaded && **loaded == *decoded);

  FUZZ_CHECK(CredentialStore::save(path, **loaded));
  struct stat info {};
  FUZZ_CHECK(::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) == 0);
  auto again = CredentialStore::load(path);
  FUZZ_CHECK(again && *again && **again == **loaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  home();
  // A larger file is refused unread, whatever it holds.
  if (size == 0 || size > tavio::kSettingsFileLimit) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    config_file(text);
  } else {
    credentials_file(text);
  }
  return 0;
}
