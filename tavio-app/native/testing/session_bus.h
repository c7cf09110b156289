#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace tavio::testing {

// A private D-Bus session bus for the programs of one test.
class SessionBus {
 public:
  SessionBus() : daemon_("/usr/bin/dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"}, {}) {
    if (auto line = daemon_.next_stdout_line()) address_ = *line;
  }
  const std::string& address() const { return address_; }

 private:
  ChildProcess daemon_;
  std::string address_;
};

// The tray menu of a program as a status-notifier host sees it: the
// menu it exports on the bus, whose items the host activates.
class TrayMenuClient {
 public:
  explicit TrayMenuClient(const std::string& bus_address) {
    bus_ = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }
  ~TrayMenuClient() {
    if (bus_ != nullptr) g_object_unref(bus_);
  }
  TrayMenuClient(const TrayMenuClient&) = delete;
  TrayMenuClient& operator=(const TrayMenuClient&) = delete;

  // The bus name of the process `pid`, once it has one.
  std::optional<std::string> name_of(int pid) {
    GVariant* names =
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr);
    if (names == nullptr) return std::nullopt;
    std::optional<std::string> found;
    GVariantIter* iter = nullptr;
    const char* name = nullptr;
    g_variant_get(names, "(as)", &iter);
    while (!found && g_variant_iter_next(iter, "&s", &name)) {
      if (name[0] != ':') continue;
      GVariant* owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", g_variant_new("(s)", name));
      if (owner == nullptr) continue;
      guint32 owner_pid = 0;
      g_variant_get(owner, "(u)", &owner_pid);
      if (static_cast<int>(owner_pid) == pid) found = name;
      g_variant_unref(owner);
    }
    g_variant_iter_free(iter);
    g_variant_unref(names);
    return found;
  }

  // The labels of the menu's items in order, separators as "-"; empty when
  // the menu cannot be read.
  std::vector<std::string> labels(const std::string& name, const std::string& menu_path) {
    std::vector<std::string> labels;
    for (const Item& item : items(name, menu_path)) labels.push_back(item.label);
    return labels;
  }

  // Activates the item labelled `label`, as a host does on a click: the
  // event is sent without waiting for an answer, which a program that quits
  // on it never gives.
  bool click(const std::string& name, const std::string& menu_path, const std::string& label) {
    for (const Item& item : items(name, menu_path)) {
      if (item.label != label) continue;
      GDBusMessage* event =
          g_dbus_message_new_method_call(name.c_str(), menu_path.c_str(), "com.canonical.dbusmenu", "Event");
      g_dbus_message_set_body(event, g_variant_new("(isvu)", item.id, "clicked", g_variant_new_int32(0), 0u));
      g_dbus_message_set_flags(event, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
      GError* error = nullptr;
      bool sent = g_dbus_connection_send_message(bus_, event, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, &error) &&
                  g_dbus_connection_flush_sync(bus_, nullptr, &error);
      if (error != nullptr) {
        last_error_ = error->message;
        g_error_free(error);
      }
      g_object_unref(event);
      return sent;
    }
    return false;
  }

 private:
  struct Item {
    int id;
    std::string label;
  };

  std::vector<Item> items(const std::string& name, const std::string& menu_path) {
    std::vector<Item> items;
    const char* no_properties[] = {nullptr};
    GVariant* layout = call(name.c_str(), menu_path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii^as)", 0, -1, no_properties));
    if (layout == nullptr) return items;
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      gint32 id = 0;
      GVariant* properties = nullptr;
      g_variant_get_child(child, 0, "i", &id);
      properties = g_variant_get_child_value(child, 1);
      const char* text = nullptr;
      const char* type = nullptr;
      std::string label;
      if (g_variant_lookup(properties, "type", "&s", &type) && std::string(type) == "separator") {
        label = "-";
      } else if (g_variant_lookup(properties, "label", "&s", &text)) {
        label = text;
      }
      items.push_back({id, label});
      g_variant_unref(properties);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    return items;
  }

  GVariant* call(const char* name, const char* path, const char* interface, const char* method, GVariant* args) {
    if (bus_ == nullptr) return nullptr;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, name, path, interface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
    if (error != nullptr) {
      last_error_ = error->message;
      g_error_free(error);
    }
    return reply;
  }

 public:
  // The failure of the last call on the bus that failed.
  const std::string& last_error() const { return last_error_; }

 private:
  std::string last_error_;

  GDBusConnection* bus_ = nullptr;
};

}  // namespace tavio::testing
