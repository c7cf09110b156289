#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The application's own content, served to the web view from the embedded
// assets under a scheme of its own, so that the page has an origin that no
// other content can take.
namespace tavio::app::desktop {

inline constexpr std::string_view kAppScheme = "tavio";
inline constexpr std::string_view kAppOrigin = "tavio://localhost";

// The bytes of an embedded file by its path ("/index.html"), or none.
using AssetLookup = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)>;

// The Content-Security-Policy of the page at a path ("/index.html").
using PolicyLookup = std::function<std::string(std::string_view path)>;

// "tavio://localhost/index.html" for "index.html".
std::string app_url(std::string_view path);

// Whether `uri` is a page of the application's own content.
bool is_app_url(std::string_view uri);

// Registers the scheme with `context`, as secure (a secure context, like
// https) and local (other pages can neither load nor link to it); every
// page is served with its policy.
void register_app_scheme(WebKitWebContext* context, AssetLookup lookup, PolicyLookup policy);

}  // namespace tavio::app::desktop
