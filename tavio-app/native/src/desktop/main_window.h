#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/application_config.h"
#include "context/window_icon.h"
#include "desktop/page_bridge.h"
#include "shell/shell.h"

namespace tavio::app::desktop {

// A toplevel window showing one web view. A close request goes to the
// event handlers; unless one of them refuses it, the window is destroyed.
class DesktopWindow : public Window {
 public:
  // Shows `view` (taking over its reference), a view of web_engine.h.
  // `on_call` gets the page's calls, `on_page_loaded` runs whenever a page
  // begins to show (its listeners are gone), `on_destroyed` once the window
  // is gone after a close nobody refused.
  DesktopWindow(const WindowSettings& settings, const RgbaImage& icon, WebKitWebView* view,
                PageCallHandler on_call, std::function<void()> on_page_loaded, std::function<void()> on_destroyed);
  ~DesktopWindow() override;

  const std::string& label() const override { return label_; }
  Result<> show() override;
  Result<> hide() override;
  Result<> set_focus() override;
  void on_event(std::function<void(WindowEvent&)> handler) override;

  PageBridge& bridge() { return *bridge_; }
  GtkWindow* toplevel() const { return GTK_WINDOW(window_); }

 private:
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);

  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<PageBridge> bridge_;
  std::vector<std::function<void(WindowEvent&)>> handlers_;
  std::function<void()> on_page_loaded_;
  std::function<void()> on_destroyed_;
};

}  // namespace tavio::app::desktop
