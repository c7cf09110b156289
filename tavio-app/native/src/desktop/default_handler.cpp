/*
 * Turns the target into a URI and hands it to GIO, so that addresses and files share one launch
 * call and a failure comes back as an error with its reason.
 */
#include "desktop/default_handler.h"

#include <gio/gio.h>

#include <array>
#include <string>

namespace tavio::app::desktop {
namespace {

bool is_openable_address(std::string_view target) {
  static constexpr std::array<std::string_view, 4> kSchemes{"https://", "http://", "mailto:", "tel:"};
  for (std::string_view scheme : kSchemes) {
    if (target.size() > scheme.size() && target.substr(0, scheme.size()) == scheme) return true;
  }
  return false;
}

}  // namespace

Result<> open_with_default_handler(std::string_view target) {
  std::string uri;
  if (is_openable_address(target)) {
    uri = target;
  } else if (target.starts_with('/')) {
    gchar* file_uri = g_filename_to_uri(std::string(target).c_str(), nullptr, nullptr);
    if (file_uri == nullptr) return fail("Cannot open " + std::string(target) + ": not a valid path");
    uri = file_uri;
    g_free(file_uri);
  } else {
    return fail("Cannot open " + std::string(target) + ": only web, mail and phone addresses and absolute paths");
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return fail(message);
  }
  return {};
}

}  // namespace tavio::app::desktop
