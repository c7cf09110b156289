/*
 * Stores a watch's stop sender and changes the watching flag under the slot's lock, so a
 * replacement cannot come between the sender check and the flag write.
 */
#include "watch/watch_slot.h"

namespace tavio::app {

void put_in_watch_slot(AppState::WatchSlot& slot, std::shared_ptr<WatchStopSender> sender) {
  auto held = slot.lock();
  *held = std::move(sender);
}

void set_watching_if_current(AppState::WatchSlot& slot, RwLocked<bool>& is_watching, const StopReceiver& own) {
  auto held = slot.lock();
  if (*held && (*held)->feeds(own)) is_watching.set(true);
}

bool clear_watching_unless_replaced(AppState::WatchSlot& slot, RwLocked<bool>& is_watching,
                                    const StopReceiver& own) {
  auto held = slot.lock();
  // An empty slot does not count as a replacement, so the flag is cleared then too.
  if (*held && !(*held)->feeds(own)) return false;
  is_watching.set(false);
  return true;
}

}  // namespace tavio::app
