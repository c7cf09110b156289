#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavio {

// For every (id, html) entry, the content of the page's first element whose
// id attribute equals id becomes html. Returns the whole new document, or
// nothing when no element changed; fails where the page or an html would
// be refused by the parser. Pages that cannot contain any of the ids are not
// parsed.
Result<std::optional<std::string>> replace_sections_by_id(std::string_view page_html,
                                                          const std::map<std::string, std::string>& sections);

}  // namespace tavio
