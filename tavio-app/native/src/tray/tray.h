#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "shell/shell.h"

// The tray icon: the application's presence while its window is hidden.
// Besides showing the window and quitting, its items only send events to
// the page, which reacts by calling commands.
namespace tavio::app {

inline constexpr const char* kTrayId = "tavio-tray";
inline constexpr const char* kTrayTooltip = "Tavio - File Sync Client";

inline constexpr const char* kEventSyncNow = "tray-sync-now";
inline constexpr const char* kEventRevealFolder = "tray-reveal-folder";
inline constexpr const char* kEventOpenSettings = "tray-open-settings";
inline constexpr const char* kEventCheckUpdate = "tray-check-update";

// The menu, top to bottom, separators included.
std::vector<MenuEntry> tray_menu();

// Builds the menu and the icon and registers both handlers with the shell.
Result<> create_tray(Shell& shell);

void handle_tray_menu_event(Shell& shell, const std::string& item_id);
void handle_tray_icon_event(Shell& shell, const TrayIconEvent& event);

// Shows and focuses the window `main` when it exists; failures are ignored.
void show_main_window(Shell& shell);

}  // namespace tavio::app
