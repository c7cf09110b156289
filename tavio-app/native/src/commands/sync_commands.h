#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/app_error.h"
#include "core/app_state.h"
#include "core/dispatcher.h"
#include "schema/project_structure.h"

// On-demand syncs, independent of a running watch: one full sync of the
// bound folder, and the reconciliation of the project structure.
namespace tavio::app {

// Scan, source-cache seeding and full sync through a Syncer of its own;
// shows the syncing flag meanwhile and records the time of a success.
AppResult<void> trigger_sync(AppState& state);

// Reconciles the local and the service's project structure: creates a first
// one when neither side has any, pulls a newer server copy, pushes local
// edits (a version conflict takes the server's copy). Answers the structure
// that results.
AppResult<ProjectStructure> sync_project_structure(AppState& state);

// The owner's confirmation of held remote deletions, for the keys the page
// showed: deletes those still gone from the bound folder and releases those
// that are back; the number deleted. No sync carries a held deletion out.
AppResult<std::size_t> confirm_held_deletions(AppState& state, std::span<const std::string> keys);

// trigger_sync, confirm_held_deletions and sync_project_structure.
void add_sync_commands(CommandTable& table);

}  // namespace tavio::app
