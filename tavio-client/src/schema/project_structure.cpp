/*
 * Edits and queries the document's maps of folders and files and its list of patterns. Paths go
 * through one slash rule before they are used as keys, so "docs" and "/docs" reach the same entry.
 * Nothing else is normalized: letter case and doubled slashes still make different keys.
 */
#include "schema/project_structure.h"

#include <algorithm>

namespace tavio {

std::string with_leading_slash(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  // An empty path becomes "/", the key of the bound folder.
  return "/" + std::string(path);
}

void ProjectStructure::set_file_ignored(std::string_view path, bool ignored) {
  std::string key = with_leading_slash(path);
  if (ignored) {
    files[key].ignore = true;
    return;
  }
  // Uses find() because files[key] would add an entry for a path that was never ignored.
  auto it = files.find(key);
  if (it == files.end()) return;
  it->second.ignore.reset();
  if (!it->second.instructions) files.erase(it);
}

void ProjectStructure::set_file_instructions(std::string_view path, std::string_view instructions) {
  std::string key = with_leading_slash(path);
  // May create the entry even when clearing; the erase below removes it again. An entry whose flag
  // is false is dropped too, as only true keeps it.
  FileConfig& entry = files[key];
  if (instructions.empty()) {
    entry.instructions.reset();
    if (entry.ignore != true) files.erase(key);
  } else {
    entry.instructions = std::string(instructions);
  }
}

void ProjectStructure::set_folder_instructions(std::string_view path, std::string_view instructions) {
  std::string key = with_leading_slash(path);
  if (instructions.empty()) {
    folders.erase(key);
  } else {
    folders[key] = FolderConfig{std::string(instructions)};
  }
}

void ProjectStructure::add_ignore_pattern(std::string_view pattern) {
  if (std::find(ignorePatterns.begin(), ignorePatterns.end(), pattern) == ignorePatterns.end()) {
    ignorePatterns.emplace_back(pattern);
  }
}

void ProjectStructure::ensure_ignore_pattern(std::string_view pattern) { add_ignore_pattern(pattern); }

void ProjectStructure::remove_ignore_pattern(std::string_view pattern) { std::erase(ignorePatterns, pattern); }

std::optional<std::string> ProjectStructure::folder_instructions(std::string_view path) const {
  auto it = folders.find(with_leading_slash(path));
  if (it == folders.end()) return std::nullopt;
  // Also nullopt for an entry without instructions, so callers cannot tell it from a missing
  // entry.
  return it->second.instructions;
}

}  // namespace tavio
