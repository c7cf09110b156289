/*
 * Queues writers by ticket number: take() draws the next ticket and waits until it is served, and
 * give_back() serves the one after. A process-wide table hands callers naming the same path the
 * same queue.
 */
#include "db/write_turns.h"

#include <map>

namespace tavio::db {
namespace {

// The turns of every file some connection of this process has open.
struct OpenFiles {
  Mutex mutex;
  std::map<std::string, std::weak_ptr<WriteTurns>> turns GUARDED_BY(mutex);
};

OpenFiles& open_files() {
  static OpenFiles* files = new OpenFiles;  // never destroyed: connections may close at exit
  return *files;
}

}  // namespace

std::shared_ptr<WriteTurns> WriteTurns::of_file(const std::string& full_path) {
  OpenFiles& files = open_files();
  MutexLock lock(files.mutex);
  std::erase_if(files.turns, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<WriteTurns>& known = files.turns[full_path];
  std::shared_ptr<WriteTurns> turns = known.lock();
  if (!turns) {
    turns = std::make_shared<WriteTurns>();
    known = turns;
  }
  return turns;
}

void WriteTurns::take() {
  MutexLock lock(mutex_);
  if (holder_ == std::this_thread::get_id()) {
    ++depth_;
    return;
  }
  // The first taker draws 0, which serving_ already equals; the next draws 1 and sleeps until
  // give_back() raises serving_ to 1.
  const std::uint64_t ticket = next_ticket_++;
  while (serving_ != ticket) lock.wait(changed_);
  holder_ = std::this_thread::get_id();
  depth_ = 1;
}

void WriteTurns::give_back() {
  {
    MutexLock lock(mutex_);
    if (--depth_ > 0) return;
    holder_.reset();
    ++serving_;
  }
  // Waiters share one condition variable but await different tickets, so waking just one could
  // leave the next in line asleep.
  changed_.notify_all();
}

}  // namespace tavio::db
