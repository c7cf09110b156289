#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "indexer/file_record.h"

namespace tavio {

inline constexpr std::size_t kMaxBatchFiles = 100;
inline constexpr std::uint64_t kMaxBatchBytes = 94'371'840;  // 90 MiB

// Splits `files` into consecutive batches of at most kMaxBatchFiles records
// and kMaxBatchBytes bytes, keeping their order; a larger file gets a batch
// of its own. The batches refer into `files`, which must outlive them.
std::vector<std::span<const FileRecord>> make_upload_batches(std::span<const FileRecord> files);

// "Batch request failed: {message}", the outcome of each file of a batch
// whose request failed.
Error batch_request_error(std::string_view message);

}  // namespace tavio
