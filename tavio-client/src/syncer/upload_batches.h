#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "indexer/file_record.h"

namespace tavio {

inline constexpr std::size_t kMaxBatchFiles = 100;
inline constexpr std::uint64_t kMaxBatchBytes = 94'371'840;  // 90 MiB

// Splits `files` into consecutive batches of at most kMaxBatchFiles records
// and kMaxBatchBytes bytes, keeping their order; a larger file gets a batch
// of its own. The batches refer into `files`, which must outlive them.
std::vector<std::span<const FileRecord>> make_upload_batches(std::span<const FileRecord> files);

}  // namespace tavio
