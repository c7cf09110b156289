#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavio {

// For every (id, html) entry, the content of the page's first element whose
// id attribute equals id becomes html. Returns the whole new document, or
// nothing when no element changed. Pages that cannot contain any of the ids
// are not parsed.
std::optional<std::string> replace_sections_by_id(std::string_view page_html,
                                                  const std::map<std::string, std::string>& sections);

}  // namespace tavio
