/*
 * Puts the application in the system tray and turns tray input into window calls, page events or
 * an exit. create_tray fills one TrayOptions and hands the shell both handlers, which later
 * receive the shell and the input. The ids in tray_menu are the strings handle_tray_menu_event
 * compares, so the two must change together. No state is kept here.
 */
#include "tray/tray.h"

#include "base/log.h"
#include "base/log_targets.h"
#include "text/quote.h"
#include "tray/tray_icon.h"

namespace tavio::app {
namespace {

void send(Shell& shell, const char* event) {
  // The page simply does not react when this fails.
  (void)shell.emit(event, "null");
}

}  // namespace

std::vector<MenuEntry> tray_menu() {
  return {
      {"show", "Show Tavio", true},
      {"reveal_folder", "Reveal Folder", true},
      {},
      {"sync_now", "Sync Now", true},
      {"status", "Status: Idle", false},
      {},
      {"settings", "Settings...", true},
      {},
      {"check_update", "Check for Updates", true},
      {},
      {"quit", "Quit Tavio", true},
  };
}

Result<> create_tray(Shell& shell) {
  // A failed decode returns here, before the shell has been asked for anything.
  auto icon = TRY_CONTEXT(load_tray_icon(), "Failed to load tray icon");
  TrayOptions options;
  options.id = kTrayId;
  options.icon = std::move(icon);
  options.menu = tray_menu();
  options.tooltip = kTrayTooltip;
  options.show_menu_on_left_click = true;
  options.on_menu = handle_tray_menu_event;
  options.on_icon = handle_tray_icon_event;
  TRY(shell.create_tray(std::move(options)));
  log::info(kTrayLog, "System tray icon created successfully");
  return {};
}

void handle_tray_menu_event(Shell& shell, const std::string& item_id) {
  log::info(kTrayLog, "Tray menu event: {}", quote_text(item_id));
  if (item_id == "show") {
    show_main_window(shell);
  } else if (item_id == "settings") {
    // The window comes first, so that the settings open in one the user can see.
    show_main_window(shell);
    send(shell, kEventOpenSettings);
  } else if (item_id == "sync_now") {
    send(shell, kEventSyncNow);
  } else if (item_id == "check_update") {
    send(shell, kEventCheckUpdate);
  } else if (item_id == "reveal_folder") {
    send(shell, kEventRevealFolder);
  } else if (item_id == "quit") {
    log::info(kTrayLog, "Quit requested from tray");
    shell.exit(0);
  } else {
    log::info(kTrayLog, "Unhandled menu item: MenuId({})", quote_text(item_id));
  }
}

void handle_tray_icon_event(Shell& shell, const TrayIconEvent& event) {
  bool left = event.button == MouseButton::Left;
  // A click comes as a press and a release; counting just the release keeps one click from showing
  // the window twice.
  bool released_click = event.kind == TrayIconEvent::Kind::Click && event.state == ButtonState::Up;
  if (left && (released_click || event.kind == TrayIconEvent::Kind::DoubleClick)) show_main_window(shell);
}

void show_main_window(Shell& shell) {
  Window* main = shell.window("main");
  // Without a window there is nothing to show, and the tray input has no effect.
  if (main == nullptr) return;
  (void)main->show();
  (void)main->set_focus();
}

}  // namespace tavio::app
