#pragma once

#include <filesystem>

#include "base/error.h"
#include "fake_service/state.h"

namespace tavio::testing::fake {

// Reads a state file as earlier services wrote it (everything but the files'
// bytes, which are in `blob_folder` by their SHA-256) into `state`, which
// is empty; a missing file leaves it so. Nothing is taken unless all of it
// reads.
Result<void> read_state_json(const std::filesystem::path& file, const std::filesystem::path& blob_folder,
                             State& state);

}  // namespace tavio::testing::fake
