#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tavio::app {

// The Content-Security-Policy of the application's own pages: scripts only
// from our own origin and those named in `script_sources` (the hashes of the
// page's inline scripts, a nonce), no eval, frames only of our own, and the
// page itself in no frame at all. Images may come from anywhere, as the
// pages the editor shows name them; connections too, as the service's
// address is a setting. Style sheets and fonts may come from the web-font
// service that pages link their fonts from (the web build's FONT_SERVICE_URL).
std::string page_policy(std::span<const std::string_view> script_sources);

}  // namespace tavio::app
