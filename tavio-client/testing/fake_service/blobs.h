#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fake_service/router.h"

namespace tavio::testing::fake {

// The folder of a state folder that holds the files' bytes, once each, named
// by their SHA-256.
inline constexpr std::string_view kBlobFolder = "blobs";

// The bytes of the blob that the file at `path` names; each blob is read
// once, into `read`.
Result<SharedBytes> read_blob(const std::filesystem::path& blob_folder, const std::string& blob,
                              const std::string& path, std::map<std::string, SharedBytes>& read);

// Writes the bytes to their blob unless it is there; the blob's name.
Result<std::string> write_blob(const std::filesystem::path& blob_folder, const std::string& bytes);

}  // namespace tavio::testing::fake
