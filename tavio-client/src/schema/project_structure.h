#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "json/record.h"

// The project-structure document: the site owner's instructions for the
// whole site, per folder and per file, per-file ignore flags and ignore
// patterns. Read with json::decode and written with json::encode (compact,
// absent values left out). Map keys are paths relative to the bound folder with a leading
// "/" and are otherwise kept exactly as given; the bound folder is "/".
namespace tavio {

struct FolderConfig {
  std::optional<std::string> instructions;

  static constexpr std::string_view json_name = "FolderConfig";
  static constexpr auto json_fields() {
    return std::tuple{json::field("instructions", &FolderConfig::instructions).omit_when_none()};
  }

  friend bool operator==(const FolderConfig&, const FolderConfig&) = default;
};

struct FileConfig {
  std::optional<std::string> instructions;
  std::optional<bool> ignore;  // false survives a round trip

  static constexpr std::string_view json_name = "FileConfig";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("instructions", &FileConfig::instructions).omit_when_none(),
        json::field("ignore", &FileConfig::ignore).omit_when_none(),
    };
  }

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

  static constexpr std::string_view json_name = "ProjectStructure";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("version", &ProjectStructure::version),
        json::field("globalInstructions", &ProjectStructure::globalInstructions).omit_when_none(),
        json::field("folders", &ProjectStructure::folders),
        json::field("files", &ProjectStructure::files),
        json::field("ignorePatterns", &ProjectStructure::ignorePatterns),
    };
  }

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
