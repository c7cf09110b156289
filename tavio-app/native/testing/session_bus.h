#pragma once

#include <gio/gio.h>

#include <future>
#include <optional>
#include <string>
#include <thread>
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

// A client connection of its own to the bus at `address`; none when it fails.
inline GDBusConnection* connect_to_bus(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// A desktop panel's tray as the bus shows it: a status-notifier watcher
// with a host registered, with which programs register their items. It
// answers on a thread of its own while it lives.
class StatusNotifierHost {
 public:
  explicit StatusNotifierHost(const std::string& bus_address) {
    std::promise<bool> owned;
    std::future<bool> ready = owned.get_future();
    thread_ = std::thread([this, bus_address, owned = std::move(owned)]() mutable {
      g_main_context_push_thread_default(context_);
      owned.set_value(serve(bus_address));
      g_main_loop_run(loop_);
      if (bus_ != nullptr) {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
      }
      g_main_context_pop_thread_default(context_);
    });
    ok_ = ready.get();
  }
  ~StatusNotifierHost() {
    // Run by the loop itself, so that it cannot come before the loop runs.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  StatusNotifierHost(const StatusNotifierHost&) = delete;
  StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

  // Whether it holds the watcher's name on the bus.
  bool ok() const { return ok_; }

 private:
  static constexpr const char* kInterface = R"(<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
      <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
    </interface></node>)";

  bool serve(const std::string& bus_address) {
    bus_ = connect_to_bus(bus_address);
    if (bus_ == nullptr) return false;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer) { g_dbus_method_invocation_return_value(invocation, nullptr); },
        [](GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
           gpointer) -> GVariant* {
          std::string name = property;
          if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
          if (name == "ProtocolVersion") return g_variant_new_int32(0);
          return g_variant_new_strv(nullptr, 0);
        },
        nullptr,
        {}};
    guint object = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                                     nullptr, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    if (object == 0) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, nullptr);
    if (reply == nullptr) return false;
    guint32 outcome = 0;
    g_variant_get(reply, "(u)", &outcome);
    g_variant_unref(reply);
    return outcome == 1;  // the primary owner
  }

  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  GDBusConnection* bus_ = nullptr;
  bool ok_ = false;
  std::thread thread_;
};

// The tray menu of a program as a status-notifier host sees it: the
// menu it exports on the bus, whose items the host activates.
class TrayMenuClient {
 public:
  explicit TrayMenuClient(const std::string& bus_address) {
    bus_ = connect_to_bus(bus_address);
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
