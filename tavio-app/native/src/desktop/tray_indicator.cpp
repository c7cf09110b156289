/*
 * Puts an icon with a menu into the desktop's tray through the Ayatana indicator library. create
 * writes the icon file, makes the indicator, attaches the menu from build_menu and activates it,
 * in that order, because the library loads the icon by name from the folder. A chosen menu item
 * travels from GTK's "activate" signal through its Item to the on_menu callback in the options.
 * Whether anything displays the icon is asked of the session bus and does not decide whether
 * create succeeds.
 */
#include "desktop/tray_indicator.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "base/log.h"
#include "base/log_targets.h"

namespace tavio::app::desktop {
namespace {

Result<> write_icon(const Image& icon, const std::filesystem::path& file) {
  // The pixbuf reads the buffer by these dimensions, so the size must match exactly: 16 by 16
  // pixels need 1024 bytes. Widening to size_t first keeps the product from overflowing in 32
  // bits.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return fail("The tray icon has no pixels");
  }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail("Cannot create " + file.parent_path().string() + ": " + ec.message());
  // The pixbuf borrows icon.rgba without copying it and has no destroy callback, so the pixels
  // must stay alive until the unref below.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                               static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = "Cannot write the tray icon: " + std::string(error->message);
    g_error_free(error);
    return fail(message);
  }
  return {};
}

// A status-notifier host shows the item; hosts find items through the watcher.
bool status_notifier_host_running() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  // Blocks the calling thread for up to 2000 ms. NO_AUTO_START keeps the question from launching a
  // watcher; a missing watcher, like any other error, counts as no host.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // The reply wraps the property in a variant of any type, so the type is checked before the
  // boolean is read.
  bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return registered;
}

}  // namespace

Result<std::unique_ptr<TrayIndicator>> TrayIndicator::create(TrayOptions options, Shell& shell,
                                                             const std::filesystem::path& icon_folder) {
  // Copied because options is moved into the tray below. The indicator gets this bare name, which
  // matches the file with ".png" added.
  std::string icon_name = options.id;
  TRY(write_icon(options.icon, icon_folder / (icon_name + ".png")));
  // Without a host the library falls back to a status icon, whose set-up
  // scans the icon theme's search path for our folder and reads past the
  // path's end when the folder is not there yet.
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icon_folder.c_str());
  // From here on a failed return destroys a half-built tray, which is why the destructor checks
  // both pointers for null.
  std::unique_ptr<TrayIndicator> tray(new TrayIndicator(std::move(options), shell));
  tray->indicator_ = app_indicator_new_with_path(tray->options_.id.c_str(), icon_name.c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_folder.c_str());
  if (tray->indicator_ == nullptr) return fail("Cannot create the tray icon");
  app_indicator_set_title(tray->indicator_, tray->options_.tooltip.c_str());
  app_indicator_set_menu(tray->indicator_, GTK_MENU(tray->build_menu()));
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  if (!status_notifier_host_running()) {
    log::warn(kShellLog, "No status-notifier host is running: the tray icon is not shown");
  }
  return tray;
}

// Asks the bus anew on each call, so the answer follows hosts that come and go, at the cost of a
// blocking round trip.
bool TrayIndicator::shown() const { return status_notifier_host_running(); }

TrayIndicator::~TrayIndicator() {
  if (indicator_ != nullptr) g_object_unref(indicator_);
  if (menu_ != nullptr) g_object_unref(menu_);
}

GtkWidget* TrayIndicator::build_menu() {
  menu_ = gtk_menu_new();
  // A new menu has a floating reference; sinking it makes this object an owner, which the
  // destructor's unref balances.
  g_object_ref_sink(menu_);
  for (const MenuEntry& entry : options_.menu) {
    if (entry.is_separator()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* widget = gtk_menu_item_new_with_label(entry.text.c_str());
    gtk_widget_set_sensitive(widget, entry.enabled);
    // Each Item has its own allocation, because the signal handler keeps its address and growth of
    // the vector would move items stored by value.
    auto& item = items_.emplace_back(std::make_unique<Item>(Item{this, entry.id}));
    g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* chosen = static_cast<Item*>(data);
                       const TrayOptions& options = chosen->tray->options_;
                       if (options.on_menu) options.on_menu(chosen->tray->shell_, chosen->id);
                     }),
                     item.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
  }
  // GTK creates widgets hidden, so the items would be missing from the menu without this.
  gtk_widget_show_all(menu_);
  return menu_;
}

}  // namespace tavio::app::desktop
