#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "schema/glob.h"
#include "schema/project_structure.h"

// What the project context leaves out: paths matching an ignore pattern and
// files whose document entry says "ignore": true. Nothing else (scan, index,
// watcher, uploads) consults these rules.
namespace tavio {

struct IgnoreSet {
  GlobSet patterns;                              // tested without the leading "/"
  std::unordered_set<std::string> ignored_keys;  // tested with the leading "/"
};

// Fails with the error of the first pattern that does not compile.
Result<IgnoreSet> build_ignore_set(const std::vector<std::string>& ignore_patterns,
                                   const std::unordered_map<std::string, FileConfig>& files);

bool is_ignored(const IgnoreSet& set, std::string_view path);

}  // namespace tavio
