#pragma once

#include <string_view>

#include "shell/invocation.h"

namespace tavio::app {

// A failed call whose reply is the text as a JSON string.
Reply refusal(std::string_view text);

}  // namespace tavio::app
