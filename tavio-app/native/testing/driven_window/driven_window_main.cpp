#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/command_table.h"
#include "desktop/app_scheme.h"
#include "desktop/desktop_shell.h"
#include "desktop/main_window.h"
#include "startup/app.h"
#include "watch/watch_start.h"

// tavio-driven-window SCRIPT: the desktop program as a user runs it (its
// shell, the embedded web interface, the commands and the watch), with the
// file SCRIPT run in the application's top page in a script world of its
// own, which shares the page's document but none of its scripts' objects.
// A text the script posts to `window.webkit.messageHandlers.driver` is
// written to standard error as "DRIVER text"; every navigation the web view
// is asked for, by any of its frames, as "NAVIGATION uri", and every new
// window asked for as "NEW-WINDOW uri". For tests only.
namespace {

using namespace tavio;
using namespace tavio::app;

constexpr const char* kDriverWorld = "tavio-test-driver";
constexpr const char* kDriverHandler = "driver";

void write_line(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

gboolean on_report(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(message);
  write_line(std::string("DRIVER ") + text);
  g_free(text);
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// Watches every view's policy questions without taking part in the answer.
gboolean on_decide_policy(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 3) return TRUE;
  auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return TRUE;
  auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  write_line(std::string(type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? "NEW-WINDOW " : "NAVIGATION ") +
             (uri != nullptr ? uri : ""));
  return TRUE;
}

gboolean on_create(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2) return TRUE;
  auto* action = static_cast<WebKitNavigationAction*>(g_value_get_boxed(&values[1]));
  const char* uri = action != nullptr ? webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)) : "";
  write_line(std::string("NEW-WINDOW ") + (uri != nullptr ? uri : ""));
  return TRUE;
}

std::string read_script(const char* file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The desktop shell whose window's view gets the driver once it exists.
class DrivenShell : public desktop::DesktopShell {
 public:
  DrivenShell(desktop::DesktopFolders folders, std::string script)
      : DesktopShell(std::move(folders)), script_(std::move(script)) {}

  void set_setup_hook(SetupHook hook) override {
    DesktopShell::set_setup_hook([this, hook = std::move(hook)](Shell& shell) -> Result<> {
      TRY(drive());
      return hook(shell);
    });
  }

 private:
  // Runs before the loop, so before the window's first page arrives.
  Result<> drive() {
    auto* main = dynamic_cast<desktop::DesktopWindow*>(window("main"));
    if (main == nullptr) return fail("The window main does not exist");
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(main->toplevel()));
    if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) return fail("The window shows no web view");
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(child));
    std::string signal = std::string("script-message-with-reply-received::") + kDriverHandler;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_report), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kDriverHandler, kDriverWorld);
    std::string pattern = std::string(desktop::kAppOrigin) + "/*";
    const char* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new_for_world(script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kDriverWorld, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, on_decide_policy, nullptr,
                               nullptr);
    g_signal_add_emission_hook(g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW), 0, on_create, nullptr, nullptr);
    return {};
  }

  std::string script_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavio-driven-window SCRIPT\n");
    return 2;
  }
  std::string script = read_script(argv[1]);
  if (script.empty()) {
    std::fprintf(stderr, "The driver script %s is empty or cannot be read\n", argv[1]);
    return 2;
  }
  auto folders = desktop::user_desktop_folders();
  if (!folders) return 1;
  DrivenShell shell(std::move(*folders), std::move(script));
  auto* pool = new WorkerPool;  // never destroyed: tasks may run until the process ends
  AppParts parts{.commands = command_table(shell),
                 .auto_start = [](AutoStartHandles handles) { auto_start_watch(handles); }};
  end_process(run_app(shell, *pool, std::move(parts)));
}
