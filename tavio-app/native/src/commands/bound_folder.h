#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file_limits.h"
#include "base/unique_fd.h"

// Source files inside the bound folder, for paths that come from the page
// and from the service's page annotations: every path is hostile. A path is
// resolved and tested against the canonical folder first; the file is then
// reached from the folder's open descriptor one name at a time without
// following any link, so a folder swapped for a link after the test cannot
// lead out of it.
namespace tavio::app {

struct LocalFileError {
  enum class Kind {
    FolderUnresolvable,  // "Failed to canonicalize folder: {}"
    InvalidPath,         // "Invalid file path"
    NotFound,            // "File not found: {}"
    Traversal,           // "Path traversal not allowed"
    ReadFailed,          // "Failed to read file: {}"
    ParentUnresolvable,  // "Failed to canonicalize parent: {}"
    CreateFailed,        // "Failed to create directories: {}"
    WriteFailed,         // "Failed to write file: {}"
  };
  Kind kind;
  std::string detail;  // the system's text, where the kind has one

  // The text of the local file commands, as the list above gives it.
  std::string text() const;
};
// A failure below is an Error whose message is its LocalFileError's text,
// which it carries as its payload.

// Largest source file read whole: the limit of every source read.
inline constexpr std::uint64_t kLocalSourceLimit = kSourceFileLimit;

// A file below the folder, as plain names from the folder down.
struct ConfinedFile {
  std::vector<std::string> names;  // empty: the folder itself
};

// Where a write goes: an entry of a folder already opened inside.
struct WriteTarget {
  UniqueFd folder;
  std::string name;
  std::optional<mode_t> mode;  // of the file replaced; none for a new file
};

class BoundFolder {
 public:
  static Result<BoundFolder> open(const std::filesystem::path& folder);

  // Resolves the requested path, links included, and tests that it lies
  // inside; nothing is opened.
  Result<ConfinedFile> resolve(std::string_view requested) const;
  // The file's whole UTF-8 text; a link met on the way is refused.
  Result<std::string> read(const ConfinedFile& file) const;
  Result<std::string> read_text(std::string_view requested) const;

  // Tests the target's folder, creates its missing folders inside, and
  // resolves a final link that stays inside; nothing is written.
  Result<WriteTarget> prepare_write(std::string_view requested) const;
  // Replaces the whole file through a dot-named temporary beside it, so a
  // reader never sees half a text; the replaced file's mode is kept.
  static Result<void> replace(const WriteTarget& target, std::string_view content);

 private:
  BoundFolder(std::filesystem::path canonical, UniqueFd fd) : canonical_(std::move(canonical)), fd_(std::move(fd)) {}

  // The plain names of a canonical path below the folder; none when it
  // lies outside.
  std::optional<std::vector<std::string>> names_below(const std::filesystem::path& canonical) const;
  // Opens the folder named by `names`, each one without following a link.
  Result<UniqueFd> open_folder(const std::vector<std::string>& names, LocalFileError::Kind failure) const;
  // The final entry of a write: a link is followed once, and must stay inside.
  Result<WriteTarget> settle_entry(UniqueFd folder, const std::filesystem::path& parent, std::string name) const;

  std::filesystem::path canonical_;
  UniqueFd fd_;
};

}  // namespace tavio::app
