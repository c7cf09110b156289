#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "fake_service/fake_service.h"

namespace tavio::testing::fake {

// Locking: the requests are protected by mutex_.
//
// Every request received, in arrival order. The route answering a request
// reads the journal's own copy, so a body is not copied twice on arrival.
class Journal {
 public:
  void record(std::shared_ptr<const RecordedRequest> request);
  std::vector<RecordedRequest> all() const;
  std::vector<RecordedRequest> matching(std::string_view method, std::string_view path) const;
  void clear();
  bool wait_for(std::string_view method, std::string_view path, std::size_t count,
                std::chrono::milliseconds timeout) const;
  std::size_t count(std::string_view method, std::string_view path) const;

 private:
  std::size_t count_locked(std::string_view method, std::string_view path) const REQUIRES(mutex_);

  mutable Mutex mutex_;
  mutable std::condition_variable added_;
  std::vector<std::shared_ptr<const RecordedRequest>> requests_ GUARDED_BY(mutex_);
};

class Router;

// GET /__journal/count?method=M&path=P answers {"count":N}: the journal as a
// test driving the service from another process reads it.
void add_journal_routes(Router& router, const Journal& journal);

}  // namespace tavio::testing::fake
