#pragma once

#include <filesystem>

// Whether `path` lies inside `folder` (or is it): the folder's components
// lead `path`'s, compared one by one. Both are to be canonical; a sibling
// whose name merely begins with the folder's name is outside.
inline bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto at = path.begin();
  for (const std::filesystem::path& component : folder) {
    if (at == path.end() || *at != component) return false;
    ++at;
  }
  return true;
}
