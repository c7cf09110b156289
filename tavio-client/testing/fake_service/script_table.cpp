/*
 * Queues scripts per route and hands them out in the order they were added, each for as many
 * requests as its count allows.
 */
#include "fake_service/script_table.h"

namespace tavio::testing::fake {

void ScriptTable::add(std::string_view method, std::string_view path, Script script) {
  MutexLock lock(mutex_);
  // Holds are listed apart from the scripts, so release_holds() still reaches those whose script
  // is used up or cleared.
  for (const auto& hold : {script.hold, script.body_hold}) {
    if (hold) holds_.push_back(hold);
  }
  scripts_[Route(method, path)].push_back(std::move(script));
}

std::optional<Script> ScriptTable::take(std::string_view method, std::string_view path) {
  MutexLock lock(mutex_);
  auto found = scripts_.find(Route(method, path));
  if (found == scripts_.end()) return std::nullopt;
  auto& queue = found->second;
  while (!queue.empty() && queue.front().times == 0) queue.pop_front();
  if (queue.empty()) return std::nullopt;
  // Copied before the countdown: with times at 2, two calls get the script and the second removes
  // it. A negative count is never lowered.
  Script current = queue.front();
  if (queue.front().times > 0 && --queue.front().times == 0) queue.pop_front();
  return current;
}

void ScriptTable::clear() {
  MutexLock lock(mutex_);
  scripts_.clear();
}

void ScriptTable::release_holds() {
  MutexLock lock(mutex_);
  for (const auto& hold : holds_) hold->release();
}

}  // namespace tavio::testing::fake
