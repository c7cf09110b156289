/*
 * Runs the application's GTK side, from opening the display to returning an exit code. Control
 * goes through prepare, which builds a web view early, then run, which stores the context and
 * bridge, hands that view to the window and blocks in the main loop. Work from other threads
 * reaches GTK as jobs queued for that loop. The window can be destroyed while the loop still runs,
 * so jobs and lookups check main_ for null.
 */
#include "desktop/desktop_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <utility>

#include "base/owner_only_folder.h"
#include "config/paths.h"
#include "desktop/app_scheme.h"
#include "desktop/default_handler.h"
#include "desktop/folder_picker.h"
#include "desktop/main_thread.h"
#include "desktop/web_engine.h"
#include "shell/page_policy.h"

namespace tavio::app::desktop {

namespace {

Result<std::filesystem::path> runtime_folder() {
  auto folder = owner_only_folder(std::filesystem::path(g_get_user_runtime_dir()) / "tavio");
  if (!folder) return fail(std::move(folder).error().context("The runtime folder is refused"));
  return folder;
}

// Beside the socket, or where the runtime folder was refused, in a folder of
// the data folder of its own.
Result<std::filesystem::path> tray_icon_folder(const DesktopFolders& folders) {
  if (folders.runtime) return *folders.runtime;
  return owner_only_folder(folders.data / "tray-icon");
}

}  // namespace

Result<DesktopFolders> user_desktop_folders() {
  const std::filesystem::path data = TRY(data_dir());
  // A refused runtime folder is kept as an error inside the result, so this call fails only when
  // the data folder cannot be had.
  return DesktopFolders{data, data / "webview", runtime_folder()};
}

DesktopShell::DesktopShell(DesktopFolders folders, std::optional<SingleInstance> instance)
    : folders_(std::move(folders)), instance_(std::move(instance)) {}

// Members are destroyed after this body, so the tray and window are reset by hand to go before the
// web context and loop are released. started_view_ is still set only when no window took it.
DesktopShell::~DesktopShell() {
  tray_.reset();
  main_.reset();
  if (started_view_ != nullptr) g_object_unref(started_view_);
  if (web_context_ != nullptr) g_object_unref(web_context_);
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

void DesktopShell::set_setup_hook(SetupHook hook) { setup_hook_ = std::move(hook); }

void DesktopShell::prepare() {
  // The flag is set before the display is tried, so a failed attempt is not repeated: run calls
  // prepare again and finds display_open_ still false.
  if (prepared_) return;
  prepared_ = true;
  claim_main_thread();
  display_open_ = gtk_init_check(nullptr, nullptr);
  if (!display_open_) return;
  web_context_ = new_web_context(folders_.web_data);
  // Asked for only once the window loads its page, when the context is there.
  register_app_scheme(
      web_context_, [this](std::string_view path) { return context_->assets.get(path); },
      [this](std::string_view path) { return page_policy(context_->assets.csp_hashes(path)); });
  started_view_ = new_started_web_view(web_context_);
}

Result<int> DesktopShell::run(AppContext context, std::shared_ptr<BridgeCore> bridge) {
  prepare();
  if (!display_open_) return fail("Cannot open the display (is DISPLAY set?)");
  // Stored before the window is made, because the scheme callbacks registered in prepare
  // dereference context_ once the page loads.
  context_ = std::move(context);
  bridge_ = std::move(bridge);
  loop_ = g_main_loop_new(nullptr, FALSE);
  // A handler, not a blocked mask: WebKit's threads do not keep the mask of
  // the thread that starts them.
  for (int signal : {SIGINT, SIGTERM}) {
    g_unix_signal_add(
        signal,
        [](gpointer self) -> gboolean {
          static_cast<DesktopShell*>(self)->exit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }

  bridge_->set_page_callback([this](const std::string& window, std::uint64_t callback, std::string payload) {
    run_page_callback(window, callback, payload);
  });

  for (const WindowSettings& settings : context_->config.windows) {
    if (!settings.create || main_ != nullptr) continue;  // the application has the one window
    std::string label = settings.label;
    // The exchange hands over the view's reference and leaves null, so the destructor does not
    // release it again. The last callback runs from a queued copy, so it may destroy the window
    // that held the original.
    main_ = std::make_unique<DesktopWindow>(
        settings, context_->default_window_icon, std::exchange(started_view_, nullptr),
        [this, label](PageOrigin origin, Invocation call) {
          bridge_->invoke(BridgeCall{label, std::move(origin), std::move(call.command), std::move(call.args),
                                     std::move(call.respond)});
        },
        [this, label] { bridge_->page_loaded(label); }, [this] { main_.reset(); });
    if (settings.visible) (void)main_->show();
  }
  if (instance_) {
    instance_->serve([this] {
      if (main_ == nullptr) return;
      (void)main_->show();
      (void)main_->set_focus();
    });
  }
  // The hook runs with the window and bridge in place; an error returns from run without entering
  // the loop.
  if (setup_hook_) {
    TRY_CONTEXT(setup_hook_(*this), "Setup failed");
  }
  g_main_loop_run(loop_);
  return exit_code_.load();
}

Window* DesktopShell::window(std::string_view label) {
  return main_ != nullptr && main_->label() == label ? main_.get() : nullptr;
}

Result<> DesktopShell::emit(std::string_view event, std::string_view payload_json) {
  if (!bridge_) return fail("The page is not running");
  bridge_->emit(event, payload_json);
  return {};
}

Result<> DesktopShell::create_tray(TrayOptions options) {
  const std::filesystem::path icon_folder = TRY(tray_icon_folder(folders_));
  // A failure returns before the assignment, so an earlier tray icon stays.
  tray_ = TRY(TrayIndicator::create(std::move(options), *this, icon_folder));
  return {};
}

bool DesktopShell::tray_icon_shown() { return tray_ != nullptr && tray_->shown(); }

// The code is stored at once and the loop ends later: exit(3) in the setup hook sets exit_code_ to
// 3, the queued job quits the loop once it runs, and run returns 3. A later call before that
// return overwrites the code.
void DesktopShell::exit(int code) {
  exit_code_ = code;
  // Queued, so that an exit asked for before the loop runs still ends it.
  post_to_main([this] { g_main_loop_quit(loop_); });
}

Result<std::optional<std::filesystem::path>> DesktopShell::pick_folder(std::string_view title) {
  return call_on_main<Result<std::optional<std::filesystem::path>>>(
      [this, title = std::string(title)]() -> Result<std::optional<std::filesystem::path>> {
        return run_folder_picker(main_ != nullptr ? main_->toplevel() : nullptr, title);
      });
}

Result<> DesktopShell::show_message(std::string_view title, std::string_view text) {
  return call_on_main<Result<>>([this, title = std::string(title), text = std::string(text)]() -> Result<> {
    // The text goes through "%s", so "50% done" is shown as written and not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(main_ != nullptr ? main_->toplevel() : nullptr, GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return {};
  });
}

Result<> DesktopShell::open(std::string_view target) {
  return call_on_main<Result<>>([target = std::string(target)] { return open_with_default_handler(target); });
}

void DesktopShell::run_page_callback(const std::string& window, std::uint64_t callback, const std::string& payload) {
  post_to_main([this, window, callback, payload] {
    // Checked when the job runs, not when it is posted: the window may have gone meanwhile, and
    // the payload is then dropped.
    if (main_ != nullptr && main_->label() == window) main_->bridge().run_callback(callback, payload);
  });
}

}  // namespace tavio::app::desktop
