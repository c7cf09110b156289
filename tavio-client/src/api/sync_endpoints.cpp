#include <set>

#include "api/client.h"
#include "api/client_shared.h"
#include "base/log.h"
#include "http/query.h"

namespace tavio::api {

using http::Method;

Result<void> ApiClient::delete_file(std::string_view remote_path) const {
  const std::string target = url("/api/sync/delete");
  log::debug(kLog, "Deleting file {}", remote_path);
  auto answer = call<file::DeleteResponse>(Method::Post, target, json::encode(DeleteFileRequest{std::string(remote_path)}));
  if (!answer) return std::unexpected(std::move(answer.error()));
  log::info(kLog, "Deleted: {}", remote_path);
  return {};
}

Result<BatchResponse> ApiClient::batch(std::vector<BatchOperation> operations) const {
  const std::string target = url("/api/sync/batch");
  log::debug(kLog, "Batch operation with {} ops", operations.size());
  return call<BatchResponse>(Method::Post, target, json::encode(BatchRequest{std::move(operations)}));
}

Result<std::vector<ManifestEntry>> ApiClient::get_manifest() const {
  const std::string first_page = url("/api/sync/manifest");
  std::vector<ManifestEntry> files;
  std::optional<std::string> cursor;
  std::set<std::string> seen_cursors;
  for (;;) {
    const std::string target = cursor ? first_page + "?cursor=" + http::percent_encode(*cursor) : first_page;
    log::debug(kLog, "Fetching manifest");
    auto page = call<ManifestResponse>(Method::Get, target);
    if (!page) return std::unexpected(std::move(page.error()));
    std::move(page->files.begin(), page->files.end(), std::back_inserter(files));
    if (!page->truncated) break;
    // A truncated page must lead somewhere new, or the listing would
    // start over, or go round in a circle, for ever.
    if (!page->cursor) return fail("Manifest page is truncated but carries no cursor");
    if (!seen_cursors.insert(*page->cursor).second) return fail("Manifest cursor repeated: " + *page->cursor);
    cursor = std::move(page->cursor);
  }
  log::info(kLog, "Fetched manifest with {} files", files.size());
  return files;
}

Result<void> ApiClient::save_html_page(std::string_view path, std::string_view html) const {
  const std::string target = url("/api/sync/html-page");
  log::debug(kLog, "Saving HTML page: {}", path);
  auto answer = call<SaveResponse>(Method::Post, target, json::encode(SavePageRequest{std::string(path), std::string(html)}));
  if (!answer) return std::unexpected(std::move(answer.error()));
  log::info(kLog, "Saved HTML page: {}", path);
  return {};
}

Result<void> ApiClient::save_site_page(std::string_view path, std::string_view html) const {
  const std::string target = url("/api/sync/site-page");
  log::debug(kLog, "Saving site page: {}", path);
  auto answer = call<SaveResponse>(Method::Post, target, json::encode(SavePageRequest{std::string(path), std::string(html)}));
  if (!answer) return std::unexpected(std::move(answer.error()));
  log::info(kLog, "Saved site page: {}", path);
  return {};
}

}  // namespace tavio::api
