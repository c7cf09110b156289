/*
 * Keeps the signed-in account as a JSON file. A missing file is a normal state for load and
 * remove, while other read, parse or delete errors are returned to the caller.
 */
#include "auth/credential_store.h"

#include <unistd.h>

#include <cerrno>

#include "base/file_io.h"
#include "base/file_limits.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "text/quote.h"

namespace tavio {
Result<std::optional<StoredCredentials>> CredentialStore::load(const std::filesystem::path& path) {
  auto text = TRY_CONTEXT(read_text_file(path, kSettingsFileLimit),
                          "Failed to read credentials from " + quote_text(path.native()));
  if (!text) return std::optional<StoredCredentials>();
  auto credentials = TRY_CONTEXT(json::decode<StoredCredentials>(*text), "Failed to parse credentials");
  log::debug(kAuthLog, "Loaded credentials for {}", credentials.email);
  return std::optional<StoredCredentials>(std::move(credentials));
}

Result<void> CredentialStore::save(const std::filesystem::path& path, const StoredCredentials& credentials) {
  std::string text = json::encode_pretty(credentials);
  // A bare file name has no parent, so there is no folder to create.
  if (path.has_parent_path()) {
    TRY(create_folder(path.parent_path(), 0700));
  }
  TRY(write_file_atomically(path, text, 0600));
  log::debug(kAuthLog, "Saved credentials to {}", quote_text(path.native()));
  return {};
}

Result<void> CredentialStore::remove(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) {
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist there
    // either.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fail(os_error_from_errno(errno));
  }
  log::info(kAuthLog, "Deleted credentials");
  return {};
}

}  // namespace tavio
