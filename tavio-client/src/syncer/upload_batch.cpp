/*
 * Announces a group of files to the service in one batch request, then settles them one by one.
 * Each answer is matched to its file by operation id, and where the service wants the bytes,
 * upload_one finds the file on disk and sends it. Each file gets one outcome at its own position,
 * which the caller uses to decide which rows to mark synced.
 */
#include <string>
#include <unordered_map>

#include "api/client.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "indexer/key_path.h"
#include "syncer/syncer.h"
#include "syncer/upload_batches.h"
#include "text/keys.h"

namespace tavio {
std::vector<Result<void>> Syncer::upload_batch(std::span<const FileRecord> files) {
  std::vector<api::BatchOperation> operations;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The id is the file's position, so it is unique within the request and leads back to the
    // file.
    ids.push_back(std::to_string(i));
    operations.push_back(
        api::BatchOperation::put(ids.back(), remote_path(files[i].relative_path), files[i].size, files[i].sha256_hash));
  }

  std::vector<Result<void>> outcomes;
  auto response = api_->batch(std::move(operations));
  if (!response) {
    const std::string& message = response.error().message();
    log::error(kSyncerLog, "Batch request failed: {}", message);
    // The caller reads outcomes by file index, so even a failed request must yield one entry per
    // file.
    for (std::size_t i = 0; i < files.size(); ++i) outcomes.push_back(fail(batch_request_error(message)));
    return outcomes;
  }

  const api::BatchStats& stats = response->stats;
  log::info(kSyncerLog, "Batch response: {} uploaded, {} unchanged, {} errors", stats.uploaded, stats.unchanged,
            stats.errors);

  // Looked up by id, so the order of the answers does not matter.
  std::unordered_map<std::string, api::BatchResult> results;
  for (api::BatchResult& result : response->results) {
    // Copied first, because the result that holds it is moved into the map.
    std::string id = result.id;
    // try_emplace leaves its argument untouched when the id is already there, so the result can
    // still be moved below; the last duplicate wins.
    if (auto [it, inserted] = results.try_emplace(id, std::move(result)); !inserted) {
      log::warn(kSyncerLog, "Duplicate batch result id: {}", id);
      it->second = std::move(result);
    }
  }

  KeyResolver resolver(root_);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& key = files[i].relative_path;
    auto found = results.find(ids[i]);
    if (found == results.end()) {
      std::string text = fmt::format("Missing batch result for op id {} ({})", ids[i], key);
      log::error(kSyncerLog, "{}", text);
      outcomes.push_back(fail(std::move(text)));
      continue;
    }
    api::BatchResult result = std::move(found->second);
    // Taken out once used, so whatever remains after the loop answers an id that was never sent.
    results.erase(found);

    // This status means the service expects the content: nothing has been sent yet, and the upload
    // needs both the URL and the hash from the answer.
    if (result.status == "uploaded") {
      if (!result.upload_url) {
        log::error(kSyncerLog, "Server returned 'uploaded' status but no upload_url for: {}", key);
        outcomes.push_back(fail("Missing upload_url"));
      } else if (!result.hash) {
        log::error(kSyncerLog, "Server returned 'uploaded' status but no hash for: {}", key);
        outcomes.push_back(fail("Missing hash"));
      } else {
        Result<void> uploaded = upload_one(resolver, files[i], *result.upload_url, *result.hash);
        if (uploaded) {
          log::debug(kSyncerLog, "Uploaded: {}", key);
        } else {
          log::error(kSyncerLog, "Failed to upload {}: {}", key, uploaded.error().message());
        }
        outcomes.push_back(std::move(uploaded));
      }
    } else if (result.status == "unchanged") {
      log::debug(kSyncerLog, "File unchanged on server: {}", key);
      // An empty Result<void> is success, so an unchanged file is marked synced without an upload.
      outcomes.emplace_back();
    } else if (result.status == "error") {
      std::string text = result.error.value_or("Unknown error");
      log::error(kSyncerLog, "Server error for {}: {}", key, text);
      outcomes.push_back(fail(fmt::format("Server error: {}", text)));
    } else {
      log::error(kSyncerLog, "Unexpected status '{}' for: {}", result.status, key);
      // An unknown status counts as a failure, so the file is not marked synced.
      outcomes.push_back(fail(fmt::format("Unexpected status: {}", result.status)));
    }
  }

  if (!results.empty()) log::warn(kSyncerLog, "Batch response included {} unexpected result(s)", results.size());
  return outcomes;
}

// The file is found under its name on disk, whatever the case of the key.
// A key that is not found is still handed over under the folder, so the
// upload fails with the client's own read error.
// The bytes must still be the ones the batch announced.
Result<void> Syncer::upload_one(KeyResolver& resolver, const FileRecord& file, std::string_view upload_url,
                                std::string_view hash) {
  // A lookup that fails returns its error here; a file that is merely not found gives an empty
  // value and takes the fallback path below.
  auto path = TRY(resolver.resolve(file.relative_path));
  return api_->upload_file(upload_url, path.value_or(root_ / file.relative_path), hash, file.sha256_hash);
}

}  // namespace tavio
