#pragma once

#include <string>
#include <string_view>

#include "shell/invocation.h"

// The script interface the page reaches the application through, placed
// in the page before any of its own scripts run:
//
//   window.__TAVIO_IPC__.invoke(cmd, args)       -> Promise of the reply value;
//                                                  rejects with the failure value
//   window.__TAVIO_IPC__.transformCallback(fn, once = false) -> callback id
//   window.__TAVIO_IPC__.unregisterCallback(id)
//
// The application's own module takes the interface off the window as it
// starts (a property it may delete), so that no frame's script finds it
// later. Event handlers and channels are callbacks: the page hands their ids
// to the application (plugin:event|listen, a channel argument), which runs
// them over its transport. Only the transport differs between the desktop
// web view and the loopback test host.
namespace tavio::app {

// A call is refused unless its argument object was made in the page's own
// window and no script of another document is on its stack; the refused
// call reaches the application marked `foreign` and without its arguments,
// so that the application refuses it and says so.

// The web view's transport: a port to the bridge's own script, which runs
// in a script world of its own in the top frame, where the message handler
// `tavio` is; no script of the page or a frame of it sees that world. The
// application runs a callback with __TAVIO_CALLBACK__(id, payload) there.
std::string web_view_page_script();

// The bridge's own script for that world.
std::string web_view_bridge_world_script();

// The script world the message handler and the bridge's own script live in.
inline constexpr const char* kBridgeWorldName = "tavio-bridge";

// The loopback transport: POST /ipc for invocations and a POST /events
// stream of server-sent events for callbacks, each carrying `token`, the
// secret of this one page; the script element that holds it removes itself.
std::string loopback_page_script(std::string_view token);

// A reply as both transports hand it to the page: {"ok":..,"value":..}.
std::string page_reply_text(const Reply& reply);

// The name of the web view's message handler.
inline constexpr const char* kMessageHandlerName = "tavio";

}  // namespace tavio::app
