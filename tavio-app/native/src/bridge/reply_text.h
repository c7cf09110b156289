#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "shell/invocation.h"

namespace tavio::app {

// A failed call whose reply is the text as a JSON string.
Reply refusal(std::string_view text);

// A plugin command's reply: its JSON text, or the failure's text (the error
// and its causes) with no prefix, in the shell's own words.
Reply plugin_reply(const Result<std::string>& outcome);

}  // namespace tavio::app
