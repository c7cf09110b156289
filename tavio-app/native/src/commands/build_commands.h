#pragma once

#include <string>

#include "api/build_records.h"
#include "core/app_error.h"
#include "core/dispatcher.h"
#include "core/reply_types.h"

// Publishing the latest build, and asking for a build of the bound folder
// at once, optionally after clearing everything generated on the server.
namespace tavio::app {

struct AppState;

AppResult<api::PublishResponse> publish_site(AppState& state);
// The project context is read from disk without the stored project
// structure: only dot names are left out, prompts come from _page.txt.
AppResult<api::ArchitectTriggerResponse> trigger_build(AppState& state);
// Components, craft pages, site pages and baseline are deleted one after
// another; the first failure ends the call, with nothing undone and no build.
AppResult<ForceRebuildResult> force_rebuild(AppState& state);

void add_build_commands(CommandTable& table);

}  // namespace tavio::app
