#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavio {

// Lets the notifications of each path settle. A path falls due once no
// notification has come for it for the settle time; one that keeps changing
// falls due as soon as it has been changing for that long, so a file written
// without pause is still reported about once per settle time.
class Debouncer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Debouncer(Clock::duration settle) : settle_(settle) {}

  void note(const std::filesystem::path& path, Clock::time_point now);

  // Removes and returns every path that is due at `now`.
  std::vector<std::filesystem::path> take_due(Clock::time_point now);

  // When the next batch falls due: the earliest pending path and every path
  // that falls due within `window` after it go out together, once the last
  // of them is due. None when nothing is pending.
  std::optional<Clock::time_point> next_due(Clock::duration window) const;

 private:
  struct Pending {
    Clock::time_point first;
    Clock::time_point last;
  };
  Clock::time_point due_time(const Pending& pending) const;

  Clock::duration settle_;
  std::unordered_map<std::string, Pending> pending_;  // by native path
};

}  // namespace tavio
