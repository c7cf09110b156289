#pragma once

#include <filesystem>
#include <string_view>

// Locking: the names already reported are protected by their registry's
// mutex (key_twins.cpp).

namespace tavio {

// Two names on disk with one file key: only `kept`, the first in name order,
// is indexed and uploaded. Logs a WARN naming both, once per pair while the
// program runs. The names are relative to `root`, "/"-separated.
void report_key_twins(const std::filesystem::path& root, std::string_view kept, std::string_view skipped,
                      std::string_view key);

// Whether `key`, the key of the file at `path`, is one that no file can be
// uploaded under (check_upload_key): such a file is not indexed, and a WARN
// names it with the reason, once while the program runs.
bool key_refused(const std::filesystem::path& path, std::string_view key);

}  // namespace tavio
