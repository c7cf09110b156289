/*
 * Copies the state's path and shared pointers, so the holder works on the same locked values.
 */
#include "core/auto_start_handles.h"

namespace tavio::app {

AutoStartHandles auto_start_handles(const AppState& state) {
  // Filled by position: is_watching and is_syncing share a type, so swapping them would still
  // compile.
  return AutoStartHandles{state.db_path,    state.api_client, state.current_folder, state.is_watching,
                          state.is_syncing, state.last_sync,  state.watch_slot,     state.structure_lock,
                          state.unindexed_files};
}

}  // namespace tavio::app
