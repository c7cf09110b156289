/*
 * Keeps received requests in a shared list and answers questions about them by scanning it under
 * mutex_. record() appends and wakes the threads in wait_for(), which then count the matching
 * requests again. all() and matching() return copies, so their results stay valid after clear().
 */
#include "fake_service/journal.h"

#include <algorithm>
#include <cctype>

namespace tavio::testing {

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  auto same = [&](const std::string& key) {
    // Lengths must agree too, so a prefix is no match; the casts keep tolower() defined for bytes
    // above 127.
    return std::ranges::equal(key, name, [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  for (const auto& [key, value] : headers) {
    if (same(key)) return value;
  }
  return std::nullopt;
}

}  // namespace tavio::testing

namespace tavio::testing::fake {

void Journal::record(std::shared_ptr<const RecordedRequest> request) {
  {
    MutexLock lock(mutex_);
    requests_.push_back(std::move(request));
  }
  added_.notify_all();
}

std::vector<RecordedRequest> Journal::all() const {
  MutexLock lock(mutex_);
  std::vector<RecordedRequest> all;
  all.reserve(requests_.size());
  for (const auto& request : requests_) all.push_back(*request);
  return all;
}

std::vector<RecordedRequest> Journal::matching(std::string_view method, std::string_view path) const {
  MutexLock lock(mutex_);
  std::vector<RecordedRequest> found;
  for (const auto& request : requests_) {
    if (request->method == method && request->path == path) found.push_back(*request);
  }
  return found;
}

void Journal::clear() {
  MutexLock lock(mutex_);
  requests_.clear();
}

bool Journal::wait_for(std::string_view method, std::string_view path, std::size_t count,
                       std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  // Any recorded request wakes the wait, whatever its path, so matches are counted afresh each
  // time; a count of 0 returns true at once.
  while (count_locked(method, path) < count && std::chrono::steady_clock::now() < deadline) {
    lock.wait_until(added_, deadline);
  }
  // Counted once more, so a request that arrives just as the time runs out still succeeds.
  return count_locked(method, path) >= count;
}

std::size_t Journal::count(std::string_view method, std::string_view path) const {
  MutexLock lock(mutex_);
  return count_locked(method, path);
}

std::size_t Journal::count_locked(std::string_view method, std::string_view path) const {
  return static_cast<std::size_t>(std::ranges::count_if(requests_, [&](const auto& request) {
    return request->method == method && request->path == path;
  }));
}

}  // namespace tavio::testing::fake
