/*
 * Routes each call from a page to the code that answers it, and sends events back to the pages.
 * invoke() refuses remote pages first, then serves channel fetches and the application's own
 * commands, and asks the access list before any other plugin command. Listeners registered through
 * invoke() are the ones emit() later reaches through the page callback. A page load clears the
 * window's listeners and channels.
 */
#include "bridge/bridge_core.h"

#include <fmt/format.h>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/mutex.h"
#include "bridge/channels.h"
#include "bridge/event_listeners.h"
#include "bridge/reply_text.h"
#include "bridge/shell_plugins.h"
#include "bridge/updater_plugin.h"
#include "json/writer.h"
#include "core/args.h"
#include "core/reply.h"

namespace tavio::app {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kChannelFetch = "plugin:__channel__|fetch";
// Includes the bar, so cutting it off leaves the bare command: "check" from
// "plugin:updater|check".
constexpr std::string_view kUpdaterPrefix = "plugin:updater|";

std::string event_record(std::string_view event, std::uint64_t id, std::string_view payload_json) {
  json::Writer w;
  w.begin_object();
  w.key("event");
  w.string(event);
  w.key("id");
  w.integer(id);
  w.end_object();
  std::string record = w.take();
  // Drops the closing brace so the payload can be appended unquoted: {"event":"x","id":3 goes on
  // with ,"payload": and the given text. The payload must be valid JSON, as it is not checked
  // here.
  record.pop_back();  // the payload is JSON text already
  return record + ",\"payload\":" + std::string(payload_json) + "}";
}

// plugin:event|listen {event, handler}: the new listener's id.
Result<std::string> listen(EventListeners& listeners, std::string_view key, const BridgeCall& call) {
  Args args(key, call.args);
  std::string event = TRY(args.string("event"));
  // TRY leaves on a bad argument, so no listener is registered unless both values were read.
  const std::uint64_t handler = TRY(args.unsigned_integer("handler"));
  return std::to_string(listeners.listen(call.window, std::move(event), handler));
}

// plugin:event|unlisten {event, eventId}
Result<std::string> unlisten(EventListeners& listeners, std::string_view key, const BridgeCall& call) {
  Args args(key, call.args);
  const std::string event = TRY(args.string("event"));
  const std::uint64_t id = TRY(args.unsigned_integer("eventId"));
  listeners.unlisten(call.window, event, id);
  // The reply is the same whether or not such a listener existed.
  return "null";
}

}  // namespace

// Locking: `page_callback` is protected by page_mutex; the parts lock themselves.
struct BridgeCore::Plugins {
  Plugins(BridgeParts& parts) : updater(parts.updater, *parts.pool, channels) {}

  EventListeners listeners;
  Channels channels;
  // Declared after channels, because its constructor is handed them and members are built in this
  // order.
  UpdaterPlugin updater;
  Mutex page_mutex;
  PageCallback page_callback GUARDED_BY(page_mutex);
};

// Plugins reads parts_, so parts_ must be initialised before plugins_.
BridgeCore::BridgeCore(BridgeParts parts) : parts_(std::move(parts)), plugins_(std::make_unique<Plugins>(parts_)) {}

// Defined here because the unique_ptr needs the complete Plugins type to delete it.
BridgeCore::~BridgeCore() = default;

void BridgeCore::invoke(BridgeCall call) {
  // A reference into call, so call.command must not be moved from while key is in use.
  const std::string& key = call.command;
  if (!call.origin.is_local()) {
    log::warn(kShellLog, "Refused {} from {}: not the application's own page", key, call.origin.url);
    return call.respond(refusal(not_allowed_text(key)));
  }
  // Answered ahead of the access list, so a fetch needs no permission.
  if (key == kChannelFetch) {
    auto id = Args(key, call.args).unsigned_integer("channel");
    if (!id) return call.respond(reject(id.error()));
    return plugins_->channels.fetch(call.window, *id, std::move(call.respond));
  }
  if (!key.starts_with(kPluginPrefix)) {
    Invocation invocation{call.command, std::move(call.args), std::move(call.respond)};
    // True means the handler has taken the call over. A handler that returns false must leave
    // respond in place, as the refusal below still uses it.
    if (parts_.app_commands && parts_.app_commands(invocation)) return;
    return invocation.respond(refusal(fmt::format("Command {} not found", invocation.command)));
  }
  // Every plugin branch below relies on this check, so a new one belongs after it.
  if (!parts_.access->admits(key, call.window, call.origin)) return call.respond(refusal(not_allowed_text(key)));

  if (key == "plugin:dialog|open") return call.respond(dialog_open(*parts_.shell, key, call.args));
  if (key == "plugin:shell|open") return call.respond(shell_open(*parts_.shell, key, call.args));
  if (key == "plugin:event|listen") return call.respond(plugin_reply(listen(plugins_->listeners, key, call)));
  if (key == "plugin:event|unlisten") return call.respond(plugin_reply(unlisten(plugins_->listeners, key, call)));
  if (key == "plugin:resources|close") return call.respond(plugins_->updater.close(call.args));
  if (key == "plugin:app|version") return call.respond(Reply{true, to_json_reply(parts_.app_version)});
  if (key.starts_with(kUpdaterPrefix)) {
    std::string_view command = std::string_view(key).substr(kUpdaterPrefix.size());
    return plugins_->updater.run(command, call.window, call.args, std::move(call.respond));
  }
  // Reached by commands the access list admits but no branch handles, such as
  // "plugin:dialog|save".
  call.respond(refusal(fmt::format("Command {} is allowed but not implemented by this application", key)));
}

void BridgeCore::set_page_callback(PageCallback callback) {
  MutexLock lock(plugins_->page_mutex);
  plugins_->page_callback = std::move(callback);
}

void BridgeCore::emit(std::string_view event, std::string_view payload_json) {
  PageCallback callback;
  {
    MutexLock lock(plugins_->page_mutex);
    // Copied so that the lock is not held while the callback runs, which may then call
    // set_page_callback itself. A callback replaced meanwhile still receives the rest of this
    // event.
    callback = plugins_->page_callback;
  }
  if (!callback) return;
  for (const EventListeners::Listener& listener : plugins_->listeners.of(event)) {
    callback(listener.window, listener.handler, event_record(event, listener.id, payload_json));
  }
}

void BridgeCore::page_loaded(std::string_view window) {
  // Both parts keep entries per window; clearing only one would leave the other with those of the
  // previous page.
  plugins_->listeners.forget_window(window);
  plugins_->channels.forget_window(window);
}

}  // namespace tavio::app
