#include "desktop/page_bridge.h"

#include <memory>

#include "bridge/link_click_script.h"
#include "bridge/reply_text.h"
#include "desktop/app_scheme.h"
#include "desktop/main_thread.h"
#include "json/value.h"
#include "shell/page_script.h"
#include "shell/random_token.h"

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

}  // namespace

PageBridge::PageBridge(WebKitWebView* view, PageCallHandler handler)
    : view_(view), handler_(std::move(handler)), nonce_(random_token()) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  std::string script = web_view_page_script(nonce_);
  std::string pattern = std::string(kAppOrigin) + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  script += link_click_script();
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
  std::string signal = std::string("script-message-with-reply-received::") + kMessageHandlerName;
  signal_ = g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandlerName, nullptr);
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
  const json::Value* nonce = call && call->is_object() ? call->find("nonce") : nullptr;
  const json::Value* command = call && call->is_object() ? call->find("cmd") : nullptr;
  const json::Value* args = call && call->is_object() ? call->find("args") : nullptr;
  const json::Value* foreign = call && call->is_object() ? call->find("foreign") : nullptr;
  std::string name = command != nullptr && command->is_string() ? command->as_string() : std::string();
  // Only the script of the application's own top frame knows the nonce; it
  // marks a call that another frame's script made through it.
  const char* uri = webkit_web_view_get_uri(view_);
  std::string page = uri != nullptr ? uri : "";
  bool with_nonce = nonce != nullptr && nonce->is_string() && nonce->as_string() == nonce_;
  bool from_elsewhere = foreign != nullptr && !(foreign->is_bool() && !foreign->as_bool());
  if (name.empty() || (args != nullptr && !args->is_object())) {
    return respond(refusal("A call names a command and carries an argument object"));
  }
  PageOrigin origin = PageOrigin::local();
  if (!with_nonce) {
    origin = PageOrigin::remote("a script without the page's secret, in " + page);
  } else if (from_elsewhere) {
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
  std::string script = "window.__TAVIO_CALLBACK__ && window.__TAVIO_CALLBACK__(\"" + nonce_ + "\", " +
                       std::to_string(id) + ", " + std::string(payload_json) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace tavio::app::desktop
