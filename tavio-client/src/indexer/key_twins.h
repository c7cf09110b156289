#pragma once

#include <filesystem>
#include <string_view>

// Locking: the pairs already reported are protected by the registry's mutex
// (key_twins.cpp).

namespace tavio {

// Two names on disk with one file key: only `kept`, the first in name order,
// is indexed and uploaded. Logs a WARN naming both, once per pair while the
// program runs. The names are relative to `root`, "/"-separated.
void report_key_twins(const std::filesystem::path& root, std::string_view kept, std::string_view skipped,
                      std::string_view key);

}  // namespace tavio
