#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fake_service/fake_service.h"

namespace tavio::testing::fake {

// Locking: the scripts and holds are protected by mutex_.
//
// The scripts of every route, each used up request by request.
class ScriptTable {
 public:
  void add(std::string_view method, std::string_view path, Script script);
  // The script that applies to this request, counted as used; none when the
  // route has no script left.
  std::optional<Script> take(std::string_view method, std::string_view path);
  void clear();
  // Lets every held request through; for shutdown.
  void release_holds();

 private:
  using Route = std::pair<std::string, std::string>;
  Mutex mutex_;
  std::map<Route, std::deque<Script>> scripts_ GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<Hold>> holds_ GUARDED_BY(mutex_);
};

}  // namespace tavio::testing::fake
