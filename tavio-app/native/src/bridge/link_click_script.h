#pragma once

#include <string_view>

namespace tavio::app {

// The script (bridge/link_click.js) that opens the page's external links in
// the system browser through `plugin:shell|open`. Every transport places it
// in each page it loads, right after defining `window.__TAVIO_IPC__.invoke(command,
// args)`, which sends a call to the bridge and answers a promise.
std::string_view link_click_script();

}  // namespace tavio::app
