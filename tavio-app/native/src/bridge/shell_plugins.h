#pragma once

#include <string_view>

#include "json/value.h"
#include "shell/invocation.h"
#include "shell/shell.h"

// The dialog and opener commands of the page, run on the windowing thread.
namespace tavio::app {

// Whether the opener may open `target`: it starts with "mailto:", "tel:",
// "http://" or "https://", then at least one letter, digit or "_", then at
// least one more character.
bool opener_allows(std::string_view target);

// plugin:shell|open {path}: opens an allowed target in the default handler.
Reply shell_open(Shell& shell, std::string_view key, const json::Value& args);

// plugin:dialog|open {options: {directory: true, multiple: false, title}}:
// the chosen folder's absolute path, or null when the picker is cancelled.
Reply dialog_open(Shell& shell, std::string_view key, const json::Value& args);

}  // namespace tavio::app
