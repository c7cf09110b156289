#include <string>
#include <unordered_map>

#include "api/client.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "indexer/key_path.h"
#include "syncer/syncer.h"
#include "syncer/upload_batches.h"
#include "text/keys.h"
#include "text/quote.h"

namespace tavio {
namespace {

using ResultTable = std::unordered_map<std::string, api::BatchResult>;

// Where, and under which hash, the service wants a file's bytes.
struct UploadAsked {
  std::string url;
  std::string hash;
};

// "0", "1", ...: unique within one request only.
std::vector<std::string> operation_ids(std::size_t count) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < count; ++i) ids.push_back(std::to_string(i));
  return ids;
}

std::vector<api::BatchOperation> put_operations(std::span<const FileRecord> files, std::span<const std::string> ids) {
  std::vector<api::BatchOperation> operations;
  for (std::size_t i = 0; i < files.size(); ++i) {
    operations.push_back(
        api::BatchOperation::put(ids[i], remote_path(files[i].relative_path), files[i].size, files[i].sha256_hash));
  }
  return operations;
}

// Nothing is uploaded; every file fails with the request.
std::vector<Result<void>> failed_batch(const std::string& message, std::size_t files) {
  log::error(kSyncerLog, "Batch request failed: {}", message);
  std::vector<Result<void>> outcomes;
  for (std::size_t i = 0; i < files; ++i) outcomes.push_back(fail(batch_request_error(message)));
  return outcomes;
}

// The later of two results with one id decides.
ResultTable results_by_id(std::vector<api::BatchResult> results) {
  ResultTable table;
  for (api::BatchResult& result : results) {
    std::string id = result.id;
    if (auto [it, inserted] = table.try_emplace(id, std::move(result)); !inserted) {
      log::warn(kSyncerLog, "Duplicate batch result id: {}", id);
      it->second = std::move(result);
    }
  }
  return table;
}

// An "uploaded" result must say where the bytes go and under which hash.
Result<std::optional<UploadAsked>> upload_target(api::BatchResult& result, std::string_view key) {
  if (!result.upload_url) {
    log::error(kSyncerLog, "Server returned 'uploaded' status but no upload_url for: {}", key);
    return fail("Missing upload_url");
  }
  if (!result.hash) {
    log::error(kSyncerLog, "Server returned 'uploaded' status but no hash for: {}", key);
    return fail("Missing hash");
  }
  return UploadAsked{std::move(*result.upload_url), std::move(*result.hash)};
}

// What the service's result asks of the file: an upload, or nothing when it
// holds the content already. A result that refuses the file, or that the
// client does not understand, is the file's failure.
Result<std::optional<UploadAsked>> asked_by(api::BatchResult& result, std::string_view key) {
  if (result.status == "uploaded") return upload_target(result, key);
  if (result.status == "unchanged") {
    log::debug(kSyncerLog, "File unchanged on server: {}", key);
    return std::nullopt;
  }
  if (result.status == "error") {
    std::string text = result.error.value_or("Unknown error");
    log::error(kSyncerLog, "Server error for {}: {}", key, text);
    return fail(fmt::format("Server error: {}", text));
  }
  log::error(kSyncerLog, "Unexpected status '{}' for: {}", result.status, key);
  return fail(fmt::format("Unexpected status: {}", result.status));
}

// Takes the file's result out of the table, so that what is left at the end
// was claimed by no file. A result under the file's id that names another
// path answers for another file: trusting it would store this file's bytes
// under that name.
Result<std::optional<UploadAsked>> asked_of_file(ResultTable& results, const std::string& id, std::string_view key) {
  auto found = results.find(id);
  if (found == results.end()) {
    std::string text = fmt::format("Missing batch result for op id {} ({})", id, key);
    log::error(kSyncerLog, "{}", text);
    return fail(std::move(text));
  }
  api::BatchResult result = std::move(found->second);
  results.erase(found);
  if (const std::string own = remote_path(key); result.path != own) {
    std::string text =
        fmt::format("Batch result for op id {} names {}, not {}",  id,
                    quote_text(text_prefix(result.path, http::Response::kExcerptBytes)), quote_text(own));
    log::warn(kSyncerLog, "{}", text);
    return fail(std::move(text));
  }
  return asked_by(result, key);
}

Result<void> logged_upload(std::string_view key, Result<void> uploaded) {
  if (uploaded) {
    log::debug(kSyncerLog, "Uploaded: {}", key);
  } else {
    log::error(kSyncerLog, "Failed to upload {}: {}", key, uploaded.error().message());
  }
  return uploaded;
}

}  // namespace

std::vector<Result<void>> Syncer::upload_batch(std::span<const FileRecord> files, KeyResolver& pass) {
  const std::vector<std::string> ids = operation_ids(files.size());
  auto response = api_->batch(put_operations(files, ids));
  if (!response) return failed_batch(response.error().message(), files.size());

  const api::BatchStats& stats = response->stats;
  log::info(kSyncerLog, "Batch response: {} uploaded, {} unchanged, {} errors", stats.uploaded, stats.unchanged,
            stats.errors);
  ResultTable results = results_by_id(std::move(response->results));

  std::vector<Result<void>> outcomes;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& key = files[i].relative_path;
    auto asked = asked_of_file(results, ids[i], key);
    if (!asked) {
      outcomes.push_back(fail(std::move(asked).error()));
    } else if (*asked) {
      outcomes.push_back(logged_upload(key, upload_one(pass, files[i], (*asked)->url, (*asked)->hash)));
    } else {
      outcomes.emplace_back();
    }
  }
  if (!results.empty()) log::warn(kSyncerLog, "Batch response included {} unexpected result(s)", results.size());
  return outcomes;
}

// The file is found under its name on disk, whatever the case of the key.
// A key that is not found is still handed over under the folder, so the
// upload fails with the client's own read error.
// The bytes must still be the ones the batch announced. A large file still
// as its row's hash was taken is not hashed again; for a small one the
// lookup would cost more than the hash.
Result<void> Syncer::upload_one(KeyResolver& resolver, const FileRecord& file, std::string_view upload_url,
                                std::string_view hash) {
  auto path = TRY(resolver.resolve(file.relative_path));
  std::optional<HashTaken> taken;
  if (file.size >= HashAhead::kLargeFile) {
    taken = TRY(with_index([&](Indexer& index) { return index.hash_taken(file.relative_path, file.sha256_hash); }));
  }
  return api_->upload_file(upload_url, path.value_or(root_ / file.relative_path), hash, file.sha256_hash, taken);
}

}  // namespace tavio
