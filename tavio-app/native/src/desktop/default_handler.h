#pragma once

#include <string_view>

#include "base/error.h"

namespace tavio::app::desktop {

// Opens an https, http, mailto or tel address, or an absolute path, with
// the desktop's default handler. The handler is started with the target as
// one argument, never through a shell; anything else is refused.
Result<> open_with_default_handler(std::string_view target);

}  // namespace tavio::app::desktop
