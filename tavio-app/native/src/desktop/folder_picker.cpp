/*
 * Shows the desktop's folder chooser, blocks until it is answered, and returns the chosen path or
 * nothing.
 */
#include "desktop/folder_picker.h"

namespace tavio::app::desktop {

std::optional<std::filesystem::path> run_folder_picker(GtkWindow* parent, const std::string& title) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  std::optional<std::filesystem::path> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    // The name is null when the choice has no local path; the result then stays empty, as after a
    // cancel.
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  g_object_unref(chooser);
  return chosen;
}

}  // namespace tavio::app::desktop
