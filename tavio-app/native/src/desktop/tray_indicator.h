#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "shell/shell.h"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace tavio::app::desktop {

// The tray icon as a status-notifier item with its menu. The item is shown
// by whatever status-notifier host the desktop runs; where there is none
// (a bare X server) it is still made, and one warning says so.
class TrayIndicator {
 public:
  // The icon is written as a PNG into `icon_folder`, where the host reads it.
  static Result<std::unique_ptr<TrayIndicator>> create(TrayOptions options, Shell& shell,
                                                       const std::filesystem::path& icon_folder);
  ~TrayIndicator();
  // Whether a status-notifier host runs to show the item.
  bool shown() const;
  TrayIndicator(const TrayIndicator&) = delete;
  TrayIndicator& operator=(const TrayIndicator&) = delete;

 private:
  struct Item {
    TrayIndicator* tray;
    std::string id;
  };

  TrayIndicator(TrayOptions options, Shell& shell) : options_(std::move(options)), shell_(shell) {}
  GtkWidget* build_menu();

  TrayOptions options_;
  Shell& shell_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::vector<std::unique_ptr<Item>> items_;
};

}  // namespace tavio::app::desktop
