/*
 * Joins two ways of ignoring a path: glob patterns and exact keys flagged in the document. The
 * flagged keys are looked up first, and the patterns are tried only when that misses.
 */
#include "schema/ignore_set.h"

#include <algorithm>

namespace tavio {

Result<IgnoreSet> build_ignore_set(const std::vector<std::string>& ignore_patterns,
                                   const std::unordered_map<std::string, FileConfig>& files) {
  auto patterns = TRY(GlobSet::compile(ignore_patterns));
  IgnoreSet set{std::move(patterns), {}};
  for (const auto& [key, config] : files) {
    if (config.ignore == true) set.ignored_keys.insert(with_leading_slash(key));
  }
  return set;
}

bool is_ignored(const IgnoreSet& set, std::string_view path) {
  std::string key = with_leading_slash(path);
  if (set.ignored_keys.contains(key)) return true;
  std::string_view relative = key;
  // For a path of slashes alone the search returns npos, and std::min turns that into the full
  // length, leaving an empty view.
  relative.remove_prefix(std::min(relative.find_first_not_of('/'), relative.size()));
  return set.patterns.matches(relative);
}

}  // namespace tavio
