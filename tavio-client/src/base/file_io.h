#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.h"
#include "base/os_error.h"

// Small file helpers for the settings, credential and source files. Failures
// carry the operating system's own text ("Permission denied (os error 13)").
namespace tavio {

// The whole file, or none when nothing exists at the path. Only a regular
// file is read: a FIFO, device or socket is refused without waiting on it,
// and so is a file of more than `max_bytes`.
Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// The same for a file already open (with O_NONBLOCK, so that the open itself
// never waits): refused unless it is a regular file of at most `max_bytes`.
Result<std::string> read_open_regular_file(int fd, std::uint64_t max_bytes);

// The same, as UTF-8 text: bytes that are not UTF-8 fail like any other read
// error.
Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// Creates the folder with every missing ancestor. Only the folder itself is
// created with `mode` (ancestors get the usual mode); an existing folder is
// left as it is.
Result<void> create_folder(const std::filesystem::path& folder, mode_t mode = 0777);

// Replaces the file with `content` so that a reader sees either the old or the
// new content, never a torn mix: the text goes into a temporary file beside
// it, is flushed to disk and renamed over the target. With `mode` the file gets
// exactly that mode from its creation on (for files that hold secrets);
// without it, the usual mode for new files.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content,
                                   std::optional<mode_t> mode = std::nullopt);

// The same for the file `name` in the open folder `dir_fd`: the temporary
// file is made there too, and the rename replaces the entry itself, so a
// link or hard link at that name is never written through.
Result<void> write_file_atomically_at(int dir_fd, const std::string& name, std::string_view content,
                                      std::optional<mode_t> mode = std::nullopt);

// How many names `move_aside` tries before it gives up.
inline constexpr int kMoveAsideNames = 100;

// Renames the file (or folder) to the first free name of `path` + `suffix`,
// `path` + `suffix` + ".1", ".2", …, replacing nothing, and gives that name.
Result<std::filesystem::path> move_aside(const std::filesystem::path& path, std::string_view suffix);

}  // namespace tavio
