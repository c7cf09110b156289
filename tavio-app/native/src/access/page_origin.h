#pragma once

#include <string>

namespace tavio::app {

// Where the page that makes a call was loaded from, as its transport judges
// it: the application's own content (served from the embedded assets), or
// any other address.
struct PageOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string url;  // the remote page's address; empty for a local page

  static PageOrigin local() { return {}; }
  static PageOrigin remote(std::string url) { return {Kind::Remote, std::move(url)}; }
  bool is_local() const { return kind == Kind::Local; }
};

}  // namespace tavio::app
