/*
 * Keeps the first and last notification time of each pending path and derives its due time from
 * them. The caller supplies the clock: it records with note, sleeps until next_due and collects
 * with take_due, which forgets the path, so that a later note starts afresh.
 */
#include "watcher/debouncer.h"

namespace tavio {

void Debouncer::note(const std::filesystem::path& path, Clock::time_point now) {
  auto [it, inserted] = pending_.try_emplace(path.native(), Pending{now, now});
  if (!inserted) it->second.last = now;
}

Debouncer::Clock::time_point Debouncer::due_time(const Pending& pending) const {
  // With a settle time of 500 ms, notes at 0 and 300 fall due at 800, but notes at 0 and 500 at
  // 500.
  if (pending.last - pending.first >= settle_) return pending.last;
  return pending.last + settle_;
}

std::vector<std::filesystem::path> Debouncer::take_due(Clock::time_point now) {
  std::vector<std::filesystem::path> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (due_time(it->second) <= now) {
      due.emplace_back(it->first);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return due;
}

// A lone path goes out the moment it settles, not a window later.
std::optional<Debouncer::Clock::time_point> Debouncer::next_due(Clock::duration window) const {
  std::optional<Clock::time_point> earliest;
  for (const auto& [path, pending] : pending_) {
    Clock::time_point due = due_time(pending);
    if (!earliest || due < *earliest) earliest = due;
  }
  if (!earliest) return std::nullopt;
  Clock::time_point last = *earliest;
  for (const auto& [path, pending] : pending_) {
    Clock::time_point due = due_time(pending);
    if (due > last && due <= *earliest + window) last = due;
  }
  return last;
}

}  // namespace tavio
