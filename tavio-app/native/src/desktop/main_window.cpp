#include "desktop/main_window.h"

#include <string_view>

#include "desktop/app_scheme.h"
#include "desktop/main_thread.h"
#include "desktop/web_engine.h"

namespace tavio::app::desktop {
namespace {

// Window calls may come from any thread; GTK is touched on the main one.
Result<> on_main(std::function<void()> job) {
  if (on_main_thread()) {
    job();
  } else {
    post_to_main(std::move(job));
  }
  return {};
}

// Whether a frame of the window may load `uri`: the application's own
// content, or the blank and inline documents its frames begin with.
bool may_show(const char* uri) {
  std::string_view target = uri != nullptr ? uri : "";
  return is_app_url(target) || target == "about:blank" || target == "about:srcdoc";
}

}  // namespace

DesktopWindow::DesktopWindow(const WindowSettings& settings, const RgbaImage& icon, WebKitWebView* view,
                             PageCallHandler on_call, std::function<void()> on_page_loaded,
                             std::function<void()> on_destroyed)
    : label_(settings.label),
      view_(view),
      on_page_loaded_(std::move(on_page_loaded)),
      on_destroyed_(std::move(on_destroyed)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(settings.width), static_cast<int>(settings.height));
  gtk_window_set_resizable(GTK_WINDOW(window_), settings.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), settings.decorations);
  if (settings.min_width || settings.min_height || settings.max_width || settings.max_height) {
    GdkGeometry hints{};
    int mask = 0;
    if (settings.min_width || settings.min_height) {
      hints.min_width = static_cast<int>(settings.min_width.value_or(0));
      hints.min_height = static_cast<int>(settings.min_height.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (settings.max_width || settings.max_height) {
      hints.max_width = static_cast<int>(settings.max_width.value_or(G_MAXSHORT));
      hints.max_height = static_cast<int>(settings.max_height.value_or(G_MAXSHORT));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
  if (settings.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  if (icon.width > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
    // The pixels are constant data, so the image may point at them.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                 static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
  }

  bridge_ = std::make_unique<PageBridge>(view_, std::move(on_call));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_object_unref(view_);  // the window holds it now
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  webkit_web_view_load_uri(view_, app_url(settings.url).c_str());
}

DesktopWindow::~DesktopWindow() {
  bridge_.reset();
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
}

Result<> DesktopWindow::show() {
  return on_main([this] { gtk_widget_show_all(window_); });
}

Result<> DesktopWindow::hide() {
  return on_main([this] { gtk_widget_hide(window_); });
}

Result<> DesktopWindow::set_focus() {
  return on_main([this] { gtk_window_present(GTK_WINDOW(window_)); });
}

void DesktopWindow::on_event(std::function<void(WindowEvent&)> handler) { handlers_.push_back(std::move(handler)); }

gboolean DesktopWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<DesktopWindow*>(self);
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  for (auto& handler : window->handlers_) handler(event);
  if (event.close_prevented) return TRUE;
  // Destroyed later: the shell drops this object, and GTK is still inside its signal.
  post_to_main(window->on_destroyed_);
  return TRUE;
}

void DesktopWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // The view's start page may commit after the window took it over; it is
  // no page of the application.
  const char* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && is_start_page(uri)) return;
  static_cast<DesktopWindow*>(self)->on_page_loaded_();
}

gboolean DesktopWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer) {
  // No second window is ever opened: the page's external links go to the
  // system browser through its shell calls.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  // The window and its frames stay with the application's own content, so
  // that no link, script or key press in a page shown in the editor's canvas
  // takes the application away.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (may_show(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A page's window.open() gets no window, whatever it asks for.
GtkWidget* DesktopWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace tavio::app::desktop
