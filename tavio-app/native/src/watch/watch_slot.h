#pragma once

#include <memory>

#include "core/app_state.h"
#include "watch/stop_channel.h"

// The watch slot holds the stop sender of the newest watch. A watch is the
// current one while its own sender is there; only the current watch may
// change the watching flag. Where the flag is written here the slot is held
// (lock order: watch slot, then watching flag).
namespace tavio::app {

// Puts a new watch's sender in; a sender already there is dropped without a
// stop message, which ends its watch all the same.
void put_in_watch_slot(AppState::WatchSlot& slot, std::shared_ptr<WatchStopSender> sender);

// Sets the flag only while the watch of `own` is still the current one: a
// stop or a newer start that came in meanwhile has ended it.
void set_watching_if_current(AppState::WatchSlot& slot, RwLocked<bool>& is_watching, const StopReceiver& own);

// At the end of a watch loop: clears the flag unless a newer watch has
// taken the slot since, whose flag it is; whether it did.
bool clear_watching_unless_replaced(AppState::WatchSlot& slot, RwLocked<bool>& is_watching,
                                    const StopReceiver& own);

}  // namespace tavio::app
