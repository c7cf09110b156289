#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/mutex.h"

namespace tavio::testing::fake {

// Locking: the compiled styles are protected by mutex_.

// The Tailwind styles of a page's classes, from a program that takes the
// class names as its arguments and writes the CSS (tavio-app's
// tools/page-styles.mjs, which compiles them as the editor's canvas does).
// Each set of classes is compiled once.
class PageStyles {
 public:
  explicit PageStyles(std::filesystem::path program) : program_(std::move(program)) {}

  // The page with its styles in a style element at the end of its head; as
  // it was when the program fails (said on standard error).
  std::string styled(std::string page) EXCLUDES(mutex_);

 private:
  std::optional<std::string> compiled(const std::set<std::string>& classes) EXCLUDES(mutex_);

  const std::filesystem::path program_;
  Mutex mutex_;
  std::map<std::set<std::string>, std::string> compiled_ GUARDED_BY(mutex_);
};

}  // namespace tavio::testing::fake
