#pragma once

#include <filesystem>

#include "base/error.h"

// Where the client keeps its per-user files: the XDG configuration folder
// holds config.json, the XDG data folder credentials.json and index.db, each
// under "tavio/tavio-client".
namespace tavio {

// Creates nothing.
Result<std::filesystem::path> config_file_path();

// Creates the data folder (owner-only, it holds tokens) and its missing
// ancestors on every call.
Result<std::filesystem::path> data_dir();

Result<std::filesystem::path> credentials_file_path();
Result<std::filesystem::path> index_db_path();

}  // namespace tavio
