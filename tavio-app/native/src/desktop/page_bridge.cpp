#include "desktop/page_bridge.h"

#include <memory>

#include "bridge/link_click_script.h"
#include "bridge/reply_text.h"
#include "desktop/app_scheme.h"
#include "desktop/main_thread.h"
#include "json/value.h"
#include "shell/page_script.h"

namespace tavio::app::desktop {
namespace {

// Answers the message on the main thread, whichever thread the reply comes from.
std::function<void(Reply)> replier(JSCValue* message, WebKitScriptMessageReply* reply) {
  // Owns one reference to each until the answer is given.
  struct Pending {
    Pending(JSCContext* c, WebKitScriptMessageReply* r)
        : context(JSC_CONTEXT(g_object_ref(c))), reply(webkit_script_message_reply_ref(r)) {}
    ~Pending() {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    JSCContext* context;
    WebKitScriptMessageReply* reply;
  };
  auto pending = std::make_shared<Pending>(jsc_value_get_context(message), reply);
  return [pending](Reply answer) {
    post_to_main([pending, text = page_reply_text(answer)] {
      JSCValue* value = jsc_value_new_string(pending->context, text.c_str());
      webkit_script_message_reply_return_value(pending->reply, value);
      g_object_unref(value);
    });
  };
}

// Places a script in the top frame of the application's own pages only, in
// the given script world (null: the page's own).
void add_top_frame_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  std::string pattern = std::string(kAppOrigin) + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  const auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  const auto start = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world != nullptr ? webkit_user_script_new_for_world(source.c_str(), frames, start, world, allow, nullptr)
                       : webkit_user_script_new(source.c_str(), frames, start, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

// The message handler exists only in the bridge's own script world, and only
// the top frame has a script in it: no script of a page or of any frame can
// post to it, whatever it finds on the page's window.
PageBridge::PageBridge(WebKitWebView* view, PageCallHandler handler) : view_(view), handler_(std::move(handler)) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  add_top_frame_script(manager, web_view_page_script() + std::string(link_click_script()), nullptr);
  add_top_frame_script(manager, web_view_bridge_world_script(), kBridgeWorldName);
  std::string signal = std::string("script-message-with-reply-received::") + kMessageHandlerName;
  signal_ = g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandlerName,
                                                                         kBridgeWorldName);
}

PageBridge::~PageBridge() {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  g_signal_handler_disconnect(manager, signal_);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
  static_cast<PageBridge*>(self)->handle(message, reply);
  return TRUE;
}

void PageBridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto respond = replier(message, reply);
  std::string text;
  if (jsc_value_is_string(message)) {
    char* raw = jsc_value_to_string(message);
    text = raw;
    g_free(raw);
  }
  auto call = json::Value::parse(text);
  const json::Value* command = call && call->is_object() ? call->find("cmd") : nullptr;
  const json::Value* args = call && call->is_object() ? call->find("args") : nullptr;
  const json::Value* foreign = call && call->is_object() ? call->find("foreign") : nullptr;
  std::string name = command != nullptr && command->is_string() ? command->as_string() : std::string();
  const char* uri = webkit_web_view_get_uri(view_);
  std::string page = uri != nullptr ? uri : "";
  // The top frame's script marks a call that another frame's script made through it.
  bool from_elsewhere = foreign != nullptr && !(foreign->is_bool() && !foreign->as_bool());
  if (name.empty() || (args != nullptr && !args->is_object())) {
    return respond(refusal("A call names a command and carries an argument object"));
  }
  PageOrigin origin = PageOrigin::local();
  if (from_elsewhere) {
    origin = PageOrigin::remote("another frame's script, through the bridge of " + page);
  } else if (!is_app_url(page)) {
    origin = PageOrigin::remote(page);
  }
  handler_(std::move(origin),
           Invocation{std::move(name), args != nullptr ? *args : json::Value::object(), std::move(respond)});
}

void PageBridge::run_callback(std::uint64_t id, std::string_view payload_json) {
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !is_app_url(uri)) return;
  std::string script = "window.__TAVIO_CALLBACK__ && window.__TAVIO_CALLBACK__(" + std::to_string(id) + ", " +
                       std::string(payload_json) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, kBridgeWorldName, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace tavio::app::desktop
