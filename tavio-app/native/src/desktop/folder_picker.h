#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tavio::app::desktop {

// The desktop's own folder chooser; none when it is cancelled. Main thread
// only: it runs until the user has answered.
std::optional<std::filesystem::path> run_folder_picker(GtkWindow* parent, const std::string& title);

}  // namespace tavio::app::desktop
