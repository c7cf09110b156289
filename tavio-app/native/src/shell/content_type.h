#pragma once

#include <string_view>

namespace tavio::app {

// The media type of an embedded file, by the extension of its path.
std::string_view content_type_of(std::string_view path);

}  // namespace tavio::app
