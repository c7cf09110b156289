#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "access/command_access.h"
#include "access/page_origin.h"
#include "json/value.h"
#include "core/worker_pool.h"
#include "shell/invocation.h"
#include "shell/shell.h"
#include "updater/updater.h"

// The one way into the native half for a page: every transport (the desktop
// web view, the browser-test host, the headless host, tests) hands each call
// of the page to `BridgeCore::invoke`, and nothing else runs a command.
//
// A call is (window label, page origin, command name, argument object,
// reply function). Its route:
//   - from a page that is not local: refused, whatever the name, with a WARN;
//   - "plugin:" names: refused with "Command {} not allowed by ACL" unless the
//     access list grants the key to that window for local pages; admitted
//     keys run this application's plugin code:
//       plugin:dialog|open            {options: {directory: true, multiple: false, title}}
//                                     -> the chosen folder's absolute path, or null
//       plugin:shell|open             {path} -> null; only http(s)://, mailto:, tel: targets
//       plugin:event|listen           {event, target, handler: callback id} -> event id
//       plugin:event|unlisten         {event, eventId} -> null
//       plugin:resources|close        {rid} -> null
//       plugin:app|version            {} -> the application's version
//       plugin:updater|check          {} -> null, or {rid, currentVersion, version, date, body, rawJson}
//       plugin:updater|download       {rid, onEvent?: channel} -> null
//       plugin:updater|install        {rid} -> null
//       plugin:updater|download_and_install {rid, onEvent?: channel} -> null
//     every other granted key answers "Command {} is allowed but not implemented
//     by this application";
//   - "plugin:__channel__|fetch" {channel}: not governed by the list; answers
//     {messages: [...], end: bool} once the channel has a message or has ended
//     (a channel the window does not have answers end at once);
//   - every other name goes to the application's dispatcher; a name it does
//     not know answers "Command {} not found".
// A channel is passed as the argument text "__CHANNEL__:<id>", the id chosen
// by the page; it belongs to the window that passed it.
//
// Replies are a JSON value (`Reply::ok`) or a JSON string holding the failure
// text, given once through the call's reply function, from any thread.
//
// Threads: call `invoke`, `page_loaded` and `emit` on the windowing thread
// (the folder picker and the opener run there, inside the call); commands
// and the updater run on the worker pool.
namespace tavio::app {

struct BridgeCall {
  std::string window;  // label of the window showing the page
  PageOrigin origin;
  std::string command;
  json::Value args;  // an object; a command without arguments gets {}
  std::function<void(Reply)> respond;
};

// Runs the page's callback `callback_id` (registered by the page, as event
// handlers are) in the page of `window`, with one JSON argument.
using PageCallback =
    std::function<void(const std::string& window, std::uint64_t callback_id, std::string payload_json)>;

struct BridgeParts {
  std::shared_ptr<const AccessAuthority> access{};
  // The application's own commands: takes a call over and answers true, or
  // answers false for a name it does not know.
  CommandHandler app_commands{};
  Shell* shell = nullptr;  // the folder picker and the opener; outlives the bridge
  WorkerPool* pool = nullptr;
  // None: the updater keys answer "Command {} is not available: this build has no updater".
  std::shared_ptr<Updater> updater{};
  std::string app_version{};  // of the configuration, as written there
};

class BridgeCore {
 public:
  explicit BridgeCore(BridgeParts parts);
  ~BridgeCore();
  BridgeCore(const BridgeCore&) = delete;
  BridgeCore& operator=(const BridgeCore&) = delete;

  void invoke(BridgeCall call);

  // Where events go: set by the transport before its page loads.
  void set_page_callback(PageCallback callback);

  // Sends an event to every listener the pages registered, as
  // {"event": name, "id": listener's event id, "payload": payload}.
  void emit(std::string_view event, std::string_view payload_json);

  // The page of `window` was (re)loaded: its listeners and channels are gone.
  void page_loaded(std::string_view window);

 private:
  struct Plugins;
  BridgeParts parts_;
  std::unique_ptr<Plugins> plugins_;
};

}  // namespace tavio::app
