#include "core/app_state.h"

#include "api/client.h"
#include "auth/credential_store.h"
#include "base/file_io.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "config/paths.h"
#include "text/quote.h"

namespace tavio::app {
namespace {

// A credentials file that cannot be read would keep the program from
// starting; it is kept aside instead, and the user signs in again. Only the
// outermost message is shown: the reader's account of a bad file can quote
// its strings, tokens among them.
Result<> set_aside_unreadable_credentials(const std::filesystem::path& path) {
  auto stored = CredentialStore::load(path);
  if (stored) return {};
  const std::string& reason = stored.error().message();
  auto aside = move_aside(path, ".corrupt");
  if (!aside) return fail(std::move(aside).error().context(reason + ", and the file could not be moved aside"));
  log::warn(kAppLog, "Stored credentials could not be loaded ({}); moved them to {} and starting signed out",
            reason, aside->string());
  return {};
}

// Start-up goes on with the defaults, but says why: otherwise the program
// would talk to the default service without a word. The file is left as it is.
Config load_config() {
  auto loaded = Config::load();
  if (loaded) return std::move(*loaded);
  auto path = config_file_path();
  log::warn(kAppLog, "Settings in {} could not be used ({}); using the defaults",
            path ? quote_text(path->native()) : std::string("config.json"), loaded.error().chain());
  return Config::defaults();
}

}  // namespace

Result<AppState> AppState::create() {
  Config config = load_config();

  auto credentials_path = TRY(credentials_file_path());
  auto db_path = TRY(index_db_path());

  TRY(set_aside_unreadable_credentials(credentials_path));
  auto client = TRY(api::ApiClient::create(config.api_base_url, credentials_path));

  AppState state{
      .config = config,
      .api_client = std::make_shared<api::ApiClient>(std::move(client)),
      .watch_slot = std::make_shared<WatchSlot>(),
      .current_folder = std::make_shared<RwLocked<std::optional<std::filesystem::path>>>(config.root_folder),
      .is_watching = std::make_shared<RwLocked<bool>>(false),
      .is_syncing = std::make_shared<RwLocked<bool>>(false),
      .last_sync = std::make_shared<RwLocked<std::optional<std::int64_t>>>(),
      .show_debug_logs = std::make_shared<RwLocked<bool>>(config.show_debug_logs),
      .credentials_path = std::move(credentials_path),
      .db_path = std::move(db_path),
  };
  return state;
}

}  // namespace tavio::app
