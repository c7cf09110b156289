#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// tavio-trivial-page: WebKitGTK with the main window's settings (no
// hardware acceleration, the document viewer's cache) showing a trivial page
// in a window of the main window's size, the reference the window bench
// times the program against. For benches only.
namespace {

// A heading and a dark card: far more pixels off the background than the
// bench's "drawn" threshold, as the sign-in view has.
constexpr const char* kPage =
    "<!doctype html><html><body style=\"margin:0;background:#f5f5f5;font-family:sans-serif\">"
    "<h1 style=\"text-align:center\">Trivial page</h1>"
    "<div style=\"margin:80px auto;width:360px;height:240px;background:#333\"></div>"
    "</body></html>";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Trivial page");
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
