/*
 * Splits an absolute URL into scheme, host, optional port and path, or refuses it. parse_url works
 * from left to right: the scheme up to "://", then the authority up to the first '/', '?' or '#',
 * which is split again into host and port. is_loopback_http compares the parsed fields exactly and
 * relies on the scheme being in lower case.
 */
#include "context/url.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tavio::app {

Result<Url> parse_url(std::string_view text) {
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return fail("Not an absolute URL: " + std::string(text));
  Url url;
  url.scheme = std::string(text.substr(0, scheme_end));
  bool scheme_ok = std::isalpha(static_cast<unsigned char>(url.scheme[0])) &&
                   std::all_of(url.scheme.begin(), url.scheme.end(), [](unsigned char c) {
                     return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                   });
  if (!scheme_ok) return fail("Invalid URL scheme: " + std::string(text));
  std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });

  std::string_view rest = text.substr(scheme_end + 3);
  std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  url.path = authority_end == std::string_view::npos ? "/" : std::string(rest.substr(authority_end));
  if (!url.path.starts_with('/')) url.path.insert(0, "/");

  std::string_view host = authority;
  // The colons of a bracketed IPv6 host are not the port's.
  const std::size_t host_end = authority.starts_with('[') ? authority.find(']') + 1 : 0;
  // Without a ']' find gives npos, and npos + 1 wraps to 0, so the search starts at the front and
  // "[::1" fails as a bad port.
  auto colon = authority.find(':', host_end);
  if (colon != std::string_view::npos) {
    std::string_view digits = authority.substr(colon + 1);
    std::uint16_t port = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The port must be digits to the end and fit 16 bits: 65535 passes, 65536 and "80x" are
    // refused.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
      return fail("Invalid port in URL: " + std::string(text));
    }
    url.port = port;
    host = authority.substr(0, colon);
  }
  bool host_ok = !host.empty() && std::none_of(host.begin(), host.end(), [](unsigned char c) {
    return c <= ' ' || c == '@' || c == '\\' || c >= 0x7f;
  });
  if (!host_ok) return fail("Invalid host in URL: " + std::string(text));
  url.host = std::string(host);
  return url;
}

bool is_loopback_http(const Url& url) {
  return url.scheme == "http" && (url.host == "127.0.0.1" || url.host == "[::1]" || url.host == "localhost");
}

}  // namespace tavio::app
