#include <algorithm>

#include "base/log.h"
#include "base/log_targets.h"
#include "syncer/syncer.h"
#include "syncer/upload_batches.h"
#include "text/keys.h"

namespace tavio {
namespace {

// Files per batch request: bounds the size of one request and the number of
// uploads that follow one answer.
constexpr std::size_t kGroupSize = 4;

double mebibytes(std::span<const FileRecord> batch) {
  std::uint64_t bytes = 0;
  for (const FileRecord& file : batch) bytes += static_cast<std::uint64_t>(file.size);
  return static_cast<double>(bytes) / 1'048'576.0;
}

}  // namespace

// Every way out leaves both upload counters as it found them: when a mark
// fails, the files not yet handed over are released before the error goes
// up. The marks of a group go to disk together.
Result<std::size_t> Syncer::upload_unsynced(std::span<const FileRecord> files) {
  const std::size_t n = files.size();
  log::info(kSyncerLog, "Syncing {} files", n);
  upload_state_.pending += n;
  log::debug(kSyncerLog, "Upload state: {} pending, {} in-flight", upload_state_.pending.load(),
             upload_state_.in_flight.load());

  auto batches = make_upload_batches(files);
  log::info(kSyncerLog, "Split {} files into {} batch(es) based on size/count limits", n, batches.size());

  std::size_t synced = 0;
  std::size_t handed_over = 0;  // files moved from pending to in flight so far
  for (std::size_t b = 0; b < batches.size(); ++b) {
    std::span<const FileRecord> batch = batches[b];
    log::info(kSyncerLog, "Processing batch {}/{}: {} files, {:.2f} MB", b + 1, batches.size(), batch.size(),
              mebibytes(batch));

    for (std::size_t start = 0; start < batch.size(); start += kGroupSize) {
      std::span<const FileRecord> group = batch.subspan(start, std::min(kGroupSize, batch.size() - start));
      upload_state_.pending -= group.size();
      upload_state_.in_flight += group.size();
      handed_over += group.size();

      std::vector<Result<void>> outcomes = upload_batch(group);  // one per file
      std::vector<Indexer::SentFile> sent;
      for (std::size_t i = 0; i < group.size(); ++i) {
        upload_state_.in_flight -= 1;
        const FileRecord& file = group[i];
        if (outcomes[i]) {
          sent.push_back({file.relative_path, file.sha256_hash});
          if (is_text_source(file.relative_path)) upload_state_.text_sources_sent += 1;
        } else {
          log::error(kSyncerLog, "Failed to sync {}: {}", file.relative_path, outcomes[i].error().message());
        }
      }
      if (sent.empty()) continue;
      // A row whose content changed since it was listed stays unsynced.
      auto marked = with_index([&](Indexer& index) { return index.mark_synced_if_hash(sent); });
      if (!marked) {
        upload_state_.pending -= n - handed_over;
        return fail(std::move(marked).error());
      }
      synced += *marked;
    }
  }

  log::info(kSyncerLog, "Synced {}/{} files", synced, n);
  return synced;
}

}  // namespace tavio
