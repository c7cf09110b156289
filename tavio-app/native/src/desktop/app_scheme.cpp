/*
 * Answers the web view's requests for the application's own content out of memory. Registration
 * hands the context one pair of lookups, kept on the heap; each request then goes through serve,
 * which checks address and method, finds the bytes and picks the type, and ends in finish, which
 * sends the reply. Refusals leave the same way as pages, so a 403 or 404 carries the origin header
 * too, with an empty body.
 */
#include "desktop/app_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "shell/content_type.h"

namespace tavio::app::desktop {
namespace {

struct Served {
  AssetLookup lookup;
  PolicyLookup policy;
};

// Takes over the caller's reference to `body`; the stream and the response hold their own, so the
// unrefs at the end drop only ours. `headers` is not released because the response takes it over.
void finish(WebKitURISchemeRequest* request, int status, std::string_view type, GBytes* body,
            const std::string& policy = {}) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
  // The page's module script and style sheet are fetched in CORS mode, and
  // the scheme's own origin is the only one allowed to read them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void serve(WebKitURISchemeRequest* request, const Served& served) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  std::string_view method = webkit_uri_scheme_request_get_http_method(request);
  if (!is_app_url(uri) || (method != "GET" && method != "HEAD")) {
    return finish(request, 403, "text/plain", g_bytes_new_static("", 0));
  }
  std::string path = webkit_uri_scheme_request_get_path(request);
  // Done before both lookups, so that content and policy are found under one path.
  if (path.empty() || path == "/") path = "/index.html";
  std::optional<std::vector<std::uint8_t>> content = served.lookup(path);
  if (!content) return finish(request, 404, "text/plain", g_bytes_new_static("", 0));
  // The reply may be read after this call returns, so the bytes move to the heap; the GBytes
  // borrows them uncopied and deletes the vector with its last reference.
  auto* owned = new std::vector<std::uint8_t>(std::move(*content));
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
  std::string_view type = content_type_of(path);
  finish(request, 200, type, body, type.starts_with("text/html") ? served.policy(path) : std::string());
}

}  // namespace

std::string app_url(std::string_view path) { return std::string(kAppOrigin) + "/" + std::string(path); }

bool is_app_url(std::string_view uri) {
  return uri.starts_with(kAppOrigin) && uri.size() > kAppOrigin.size() && uri[kAppOrigin.size()] == '/';
}

void register_app_scheme(WebKitWebContext* context, AssetLookup lookup, PolicyLookup policy) {
  std::string scheme(kAppScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // Must outlive this call: requests use it until the context deletes it through the last
  // callback.
  auto* owned = new Served{std::move(lookup), std::move(policy)};
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) { serve(request, *static_cast<Served*>(data)); }, owned,
      [](gpointer data) { delete static_cast<Served*>(data); });
}

}  // namespace tavio::app::desktop
