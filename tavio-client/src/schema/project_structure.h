#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The project-structure document: the site owner's instructions for the
// whole site, per folder and per file, per-file ignore flags and ignore
// patterns. Map keys are paths relative to the bound folder with a leading
// "/" and are otherwise kept exactly as given; the bound folder is "/".
namespace tavio {

struct FolderConfig {
  std::optional<std::string> instructions;

  friend bool operator==(const FolderConfig&, const FolderConfig&) = default;
};

struct FileConfig {
  std::optional<std::string> instructions;
  std::optional<bool> ignore;

  friend bool operator==(const FileConfig&, const FileConfig&) = default;
};

// The path unchanged when it begins with "/", else "/" in front of it.
std::string with_leading_slash(std::string_view path);

// A default-constructed document is the built-in default: version 1 and
// nothing else. The editing operations never change `version` and never fail.
struct ProjectStructure {
  std::uint32_t version = 1;
  std::optional<std::string> globalInstructions;
  std::unordered_map<std::string, FolderConfig> folders;
  std::unordered_map<std::string, FileConfig> files;
  std::vector<std::string> ignorePatterns;

  ProjectStructure clone() const { return *this; }

  // Ignoring creates the file's entry; unignoring clears the flag (to
  // absent, not false) and drops an entry left without instructions.
  void set_file_ignored(std::string_view path, bool ignored);

  // Empty instructions clear them, dropping the entry unless it is ignored.
  void set_file_instructions(std::string_view path, std::string_view instructions);

  // Empty instructions remove the folder's entry.
  void set_folder_instructions(std::string_view path, std::string_view instructions);

  // Appends the pattern unless an identical one is there already.
  void add_ignore_pattern(std::string_view pattern);
  // Same rule; the name used for built-in patterns of a new document.
  void ensure_ignore_pattern(std::string_view pattern);
  // Removes every identical copy of the pattern.
  void remove_ignore_pattern(std::string_view pattern);

  // The folder's instructions; present but empty ones come back as "".
  std::optional<std::string> folder_instructions(std::string_view path) const;

  friend bool operator==(const ProjectStructure&, const ProjectStructure&) = default;
};

}  // namespace tavio
