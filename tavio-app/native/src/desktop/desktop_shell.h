#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bridge/bridge_core.h"
#include "context/app_context.h"
#include "desktop/main_window.h"
#include "desktop/single_instance.h"
#include "desktop/tray_indicator.h"
#include "shell/shell.h"

typedef struct _GMainLoop GMainLoop;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tavio::app::desktop {

struct DesktopFolders {
  // The per-user data folder, where index.db lives.
  std::filesystem::path data;
  // The web view's storage (local storage, caches), kept across runs.
  std::filesystem::path web_data;
  // The program's folder in the session's runtime folder (XDG_RUNTIME_DIR,
  // else the cache folder): the single instance's socket and the tray icon;
  // or why it was refused, when another user could reach it.
  Result<std::filesystem::path> runtime;
};

// The folders of this user: web storage in the data folder, the program's
// runtime folder once it has been checked.
Result<DesktopFolders> user_desktop_folders();

// The shell on a GTK desktop: the window `main` with a WebKit web view
// showing the embedded web interface, a status-notifier tray icon, the
// desktop's folder chooser and default handlers.
class DesktopShell : public Shell {
 public:
  // With `instance`, a second start's request shows the window.
  explicit DesktopShell(DesktopFolders folders, std::optional<SingleInstance> instance = std::nullopt);
  ~DesktopShell() override;

  void set_setup_hook(SetupHook hook) override;
  // Opens the display and starts the web engine's processes (run does it
  // when this has not been called).
  void prepare() override;
  // Fails when there is no display to open the window on. SIGINT and
  // SIGTERM end the loop with 0, as the tray's quit item does.
  Result<int> run(AppContext context, std::shared_ptr<BridgeCore> bridge) override;

  Window* window(std::string_view label) override;
  Result<> emit(std::string_view event, std::string_view payload_json) override;
  Result<> create_tray(TrayOptions options) override;
  // Asks the session bus each time: a desktop's panel may come or go.
  bool tray_icon_shown() override;
  // From any thread.
  void exit(int code) override;

  // On the windowing thread the chooser runs at once, elsewhere it is
  // handed to that thread and waited for.
  Result<std::optional<std::filesystem::path>> pick_folder(std::string_view title) override;
  Result<> show_message(std::string_view title, std::string_view text) override;
  Result<> open(std::string_view target) override;

 private:
  void run_page_callback(const std::string& window, std::uint64_t callback, const std::string& payload);

  DesktopFolders folders_;
  std::optional<SingleInstance> instance_;
  SetupHook setup_hook_;
  std::optional<AppContext> context_;
  std::shared_ptr<BridgeCore> bridge_;
  bool prepared_ = false;
  bool display_open_ = false;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebView* started_view_ = nullptr;  // until the window takes it
  std::unique_ptr<DesktopWindow> main_;
  std::unique_ptr<TrayIndicator> tray_;
  GMainLoop* loop_ = nullptr;
  std::atomic<int> exit_code_{0};
};

}  // namespace tavio::app::desktop
