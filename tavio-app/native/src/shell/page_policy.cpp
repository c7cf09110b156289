/*
 * Builds the policy header's text by splicing the given script sources into otherwise fixed
 * directives.
 */
#include "shell/page_policy.h"

namespace tavio::app {

std::string page_policy(std::span<const std::string_view> script_sources) {
  std::string scripts = "script-src 'self'";
  for (std::string_view source : script_sources) {
    // Sources go in verbatim, so each must bring its own quotes: 'nonce-x' gives "script-src
    // 'self' 'nonce-x'".
    scripts += ' ';
    scripts += source;
  }
  return "default-src 'self'; " + scripts +
         "; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; img-src 'self' * data: blob:;"
         " font-src 'self' data: https://fonts.gstatic.com; connect-src 'self' *;"
         " frame-src 'self'; object-src 'none'; base-uri 'self'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace tavio::app
