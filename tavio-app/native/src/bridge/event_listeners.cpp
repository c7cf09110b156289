/*
 * Keeps the page listeners in one list, in the order they registered. Each method holds the mutex
 * for its whole scan or change, so calls from several threads do not interleave.
 */
#include "bridge/event_listeners.h"

#include <algorithm>

namespace tavio::app {

std::uint64_t EventListeners::listen(std::string window, std::string event, std::uint64_t handler) {
  MutexLock lock(mutex_);
  // Incrementing before use makes 1 the first id.
  listeners_.push_back(Listener{std::move(window), std::move(event), ++last_id_, handler});
  return last_id_;
}

void EventListeners::unlisten(std::string_view window, std::string_view event, std::uint64_t id) {
  MutexLock lock(mutex_);
  std::erase_if(listeners_,
                [&](const Listener& l) { return l.id == id && l.event == event && l.window == window; });
}

std::vector<EventListeners::Listener> EventListeners::of(std::string_view event) const {
  MutexLock lock(mutex_);
  // Copies are returned, so a caller can walk them without the lock while listeners come and go.
  std::vector<Listener> found;
  std::copy_if(listeners_.begin(), listeners_.end(), std::back_inserter(found),
               [&](const Listener& l) { return l.event == event; });
  return found;
}

void EventListeners::forget_window(std::string_view window) {
  MutexLock lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == window; });
}

}  // namespace tavio::app
