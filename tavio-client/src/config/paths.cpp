/*
 * Works out the per-user paths from the environment on each call and remembers nothing, so a
 * changed variable counts from the next call. An absolute XDG variable wins, then HOME, then the
 * home folder in the user database; with none usable the caller gets an error. Asking for the
 * credentials or index path also creates the data folder.
 */
#include "config/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "base/file_io.h"

namespace tavio {
namespace {

std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  // Relative values are invalid by the XDG rules and ignored.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> home_dir() {
  if (auto home = absolute_from_environment("HOME")) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no size to suggest, hence the fallback.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with `found` left null, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  // pw_dir points into `buffer`, which ends with this function; the path takes a copy.
  return std::filesystem::path(found->pw_dir);
}

// `under_home` counts only without a usable variable: HOME=/home/ana and ".config" give
// /home/ana/.config/tavio/tavio-client.
std::optional<std::filesystem::path> application_folder(const char* variable, const char* under_home) {
  std::optional<std::filesystem::path> base = absolute_from_environment(variable);
  if (!base) {
    auto home = home_dir();
    if (!home) return std::nullopt;
    base = *home / under_home;
  }
  return *base / "tavio" / "tavio-client";
}

}  // namespace

Result<std::filesystem::path> config_file_path() {
  auto folder = application_folder("XDG_CONFIG_HOME", ".config");
  if (!folder) return fail("Failed to determine config directory");
  return *folder / "config.json";
}

Result<std::filesystem::path> data_dir() {
  auto folder = application_folder("XDG_DATA_HOME", ".local/share");
  if (!folder) return fail("Failed to determine data directory");
  TRY(create_folder(*folder, 0700));
  return *folder;
}

Result<std::filesystem::path> credentials_file_path() {
  auto folder = TRY(data_dir());
  return folder / "credentials.json";
}

Result<std::filesystem::path> index_db_path() {
  auto folder = TRY(data_dir());
  return folder / "index.db";
}

}  // namespace tavio
