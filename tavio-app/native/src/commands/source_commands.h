#pragma once

#include <optional>
#include <string>

#include "api/source_records.h"
#include "core/app_error.h"
#include "core/dispatcher.h"

// Source edits handed to the service: nothing local is read or written.
namespace tavio::app {

struct AppState;

// Asks the service to store the file; its answer is not passed on.
AppResult<void> write_source_file(AppState& state, const std::string& path, const std::string& content,
                                  std::optional<std::string> expected_hash);
// The service's proposal of source updates for an edited page.
AppResult<api::ReverseMapResponse> reverse_map_html(AppState& state, const std::string& output_path,
                                                    const std::string& html);

void add_source_commands(CommandTable& table);

}  // namespace tavio::app
