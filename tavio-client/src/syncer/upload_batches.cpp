/*
 * Cuts a file list, in order, into batches limited by count and total bytes, and words the error
 * for a failed batch request. The batches are views into the caller's array, which must outlive
 * them.
 */
#include "syncer/upload_batches.h"

#include <fmt/format.h>

namespace tavio {

std::vector<std::span<const FileRecord>> make_upload_batches(std::span<const FileRecord> files) {
  std::vector<std::span<const FileRecord>> batches;
  std::size_t begin = 0;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto size = static_cast<std::uint64_t>(files[i].size);
    const std::size_t count = i - begin;
    // The check for count > 0 prevents an empty batch, so a file larger than kMaxBatchBytes
    // travels alone.
    if (count > 0 && (count >= kMaxBatchFiles || total + size > kMaxBatchBytes)) {
      batches.push_back(files.subspan(begin, count));
      begin = i;
      total = 0;
    }
    total += size;
  }
  if (begin < files.size()) batches.push_back(files.subspan(begin));
  return batches;
}

Error batch_request_error(std::string_view message) { return Error(fmt::format("Batch request failed: {}", message)); }

}  // namespace tavio
