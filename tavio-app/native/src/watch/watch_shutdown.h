#pragma once

namespace tavio::app {

struct AppState;

// Empties the watch slot, sends the stop to the watch that was in it, and
// clears the watching flag while the slot is still held (slot first, then
// the flag). Never fails; without a watch only the flag is cleared.
void send_watch_shutdown(AppState& state);

}  // namespace tavio::app
