#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"

namespace tavio::app {

// Locking: the state below is protected by mutex_.
//
// The page listeners of events, registered by `plugin:event|listen`.
class EventListeners {
 public:
  struct Listener {
    std::string window;
    std::string event;
    std::uint64_t id = 0;       // the event id answered to the page
    std::uint64_t handler = 0;  // the page's callback
  };

  // Answers the new listener's event id; ids are never reused.
  std::uint64_t listen(std::string window, std::string event, std::uint64_t handler);
  // Unknown ids are ignored.
  void unlisten(std::string_view window, std::string_view event, std::uint64_t id);
  std::vector<Listener> of(std::string_view event) const;
  void forget_window(std::string_view window);

 private:
  mutable Mutex mutex_;
  std::uint64_t last_id_ GUARDED_BY(mutex_) = 0;
  std::vector<Listener> listeners_ GUARDED_BY(mutex_);
};

}  // namespace tavio::app
