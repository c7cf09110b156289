#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "access/page_origin.h"
#include "shell/invocation.h"

// The page's side of the bridge in the web view: the script interface is
// placed in the top frame of the application's own pages only, and its
// messages arrive through the reply-capable message handler of a script
// world that only the top frame's bridge script is in. A call that another
// frame's script made through the page, or one from a page from elsewhere,
// is handed on as not local, which the bridge refuses.
namespace tavio::app::desktop {

// A call of the page with where it came from: the application's own page,
// or anything else (a sub-frame, a page from elsewhere), which the bridge refuses.
using PageCallHandler = std::function<void(PageOrigin, Invocation)>;

class PageBridge {
 public:
  PageBridge(WebKitWebView* view, PageCallHandler handler);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Runs the page's callback `id` with a JSON payload; main thread only.
  void run_callback(std::uint64_t id, std::string_view payload_json);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);

  WebKitWebView* view_;
  PageCallHandler handler_;
  gulong signal_ = 0;
};

}  // namespace tavio::app::desktop
