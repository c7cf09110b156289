// Prints how long a write takes to reach its batch (the goal: within 50 ms
// of the settle time) and what watching a tree of 5,000 folders costs.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "inotify_watches.h"
#include "temp_dir.h"
#include "watcher/file_watcher.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tavio::FileWatcher;
using tavio::testing::kernel_watch_count;
using tavio::testing::TempDir;

// The second field of statm counts resident pages, so 250 pages of 4096 bytes give 1000 KiB.
long resident_kib() {
  long pages_total = 0, pages_resident = 0;
  std::ifstream("/proc/self/statm") >> pages_total >> pages_resident;
  return pages_resident * sysconf(_SC_PAGESIZE) / 1024;
}

// Keeps fractions: 1500 microseconds become 1.5, not 1.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool write_to_batch_delay() {
  TempDir dir;
  auto watcher = FileWatcher::start(dir.path());
  if (!watcher) {
    fmt::print("start failed: {}\n", watcher.error().chain());
    return false;
  }
  std::vector<double> delays;
  for (int i = 0; i < 10; ++i) {
    // Taken before the write, so the delay includes creating the file.
    const Clock::time_point written = Clock::now();
    fs::path file = dir.write(fmt::format("page{}.md", i), "content");
    // A batch may lack this file, so batches are taken until one names it. Each round writes a new
    // name, so an event left from an earlier round cannot end the wait.
    for (bool seen = false; !seen;) {
      auto batch = (*watcher)->next_events();
      if (!batch) return false;
      seen = std::ranges::any_of(*batch, [&](const auto& event) { return event.path == file; });
    }
    delays.push_back(ms(Clock::now() - written));
  }
  std::ranges::sort(delays);
  const double settle = ms(tavio::kWatchSettleTime);
  // With ten sorted delays the median printed is the one at index 5, the upper of the two middle
  // values.
  fmt::print("write to batch: min {:.1f} ms, median {:.1f} ms, max {:.1f} ms ({} writes)\n", delays.front(),
             delays[delays.size() / 2], delays.back(), delays.size());
  // The goal is only printed: a slower result still returns true, and just a failed start or batch
  // returns false.
  fmt::print("beyond the {:.0f} ms settle time: max {:.1f} ms (goal: within 50 ms)\n", settle, delays.back() - settle);
  return true;
}

bool large_tree_memory() {
  TempDir dir;
  // 50 folders of 99 folders each, plus the 50: 5,000 folders.
  for (int top = 0; top < 50; ++top) {
    for (int inner = 0; inner < 99; ++inner) fs::create_directories(dir / fmt::format("section{}/part{}", top, inner));
  }
  // Measured once the folders exist, so that what creating them took is not charged to the
  // watcher.
  const long before = resident_kib();
  const Clock::time_point start = Clock::now();
  auto watcher = FileWatcher::start(dir.path());
  const Clock::duration took = Clock::now() - start;
  if (!watcher) {
    fmt::print("start failed: {}\n", watcher.error().chain());
    return false;
  }
  // Printed while `watcher` is still in scope, as its watches and memory are what is being
  // counted.
  fmt::print("tree of 5,000 folders: {} watches, start {:.1f} ms, resident memory +{} KiB (kernel memory of the "
             "watches not included)\n",
             kernel_watch_count(), ms(took), resident_kib() - before);
  return true;
}

}  // namespace

// The tree is measured only if the first measurement succeeded; a failure in either gives exit
// code 1.
int main() { return write_to_batch_delay() && large_tree_memory() ? 0 : 1; }
