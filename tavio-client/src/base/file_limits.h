#pragma once

#include <cstdint>

// Largest files the client reads whole into memory. No real settings file or
// site source comes near them; they keep a huge or endless file (a link to
// /dev/zero, a runaway log) from exhausting memory.
namespace tavio {

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// config.json and credentials.json.
inline constexpr std::uint64_t kSettingsFileLimit = 1 * kMiB;

// Markdown and text sources, and the prompt files of the project context.
inline constexpr std::uint64_t kSourceFileLimit = 4 * kMiB;

}  // namespace tavio
