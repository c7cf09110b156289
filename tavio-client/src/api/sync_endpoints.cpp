/*
 * Sends the requests that move files, pages, builds and the project structure between client and
 * service. Most methods make one call and log its outcome; get_manifest instead loops, following
 * cursors from page to page, and joins the pages at the end. Its loop ends on a page that is not
 * truncated, or with an error if the cursor is missing, repeats, or leads past the page limit. The
 * project structure is exchanged with a version number, and is_version_conflict tells from an
 * error's text whether an update clashed.
 */
#include <fmt/format.h>

#include <set>

#include "api/client.h"
#include "api/client_shared.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "http/query.h"
#include "text/quote.h"

namespace tavio::api {

using http::Method;

// Far more pages than any real site's listing takes: a service whose cursor
// never ends must not keep a sync going and growing for ever.
constexpr std::size_t kMaxManifestPages = 1000;

namespace {

std::vector<ManifestEntry> join_pages(std::vector<std::vector<ManifestEntry>> pages) {
  // A listing of one page is handed on whole, without moving its entries one by one.
  if (pages.size() == 1) return std::move(pages.front());
  std::size_t total = 0;
  for (const auto& page : pages) total += page.size();
  std::vector<ManifestEntry> files;
  files.reserve(total);
  // The entries are moved, not copied, which leaves the pages with emptied entries; the function
  // owns them by value, so nobody else sees that.
  for (auto& page : pages) files.insert(files.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
  return files;
}

}  // namespace

Result<void> ApiClient::delete_file(std::string_view remote_path) const {
  const std::string target = url("/api/sync/delete");
  log::debug(kApiLog, "Deleting file {}", remote_path);
  // The decoded answer is not kept: a failed call or an answer of the wrong shape becomes the
  // error, anything else counts as deleted.
  TRY(call<file::DeleteResponse>(Method::Post, target, json::encode(DeleteFileRequest{std::string(remote_path)})));
  log::info(kApiLog, "Deleted: {}", remote_path);
  return {};
}

Result<BatchResponse> ApiClient::batch(std::vector<BatchOperation> operations) const {
  const std::string target = url("/api/sync/batch");
  log::debug(kApiLog, "Batch operation with {} ops", operations.size());
  // The operations are moved into the body, so their number has to be logged before this.
  return call<BatchResponse>(Method::Post, target, json::encode(BatchRequest{std::move(operations)}));
}

Result<std::vector<ManifestEntry>> ApiClient::get_manifest() const {
  const std::string first_page = url("/api/sync/manifest");
  // Joined once at the end: a list regrown page by page moves every entry
  // again at each growth.
  std::vector<std::vector<ManifestEntry>> pages_read;
  std::optional<std::string> cursor;
  std::set<std::string> seen_cursors;  // their hashes: a cursor may be long
  // Any error inside the loop ends the method and drops the pages read so far, so a caller never
  // gets a partial listing.
  for (std::size_t pages = 1;; ++pages) {
    // The target is always built from first_page, so a new cursor replaces the last one and does
    // not pile up behind it.
    const std::string target = cursor ? first_page + "?cursor=" + http::percent_encode(*cursor) : first_page;
    log::debug(kApiLog, "Fetching manifest");
    auto page = TRY(call<ManifestResponse>(Method::Get, target));
    pages_read.push_back(std::move(page.files));
    // The truncated flag decides, not the cursor: a final page that still carries a cursor ends
    // the loop.
    if (!page.truncated) break;
    // A truncated page must lead somewhere new, or the listing would
    // start over, or go round in a circle, for ever.
    if (!page.cursor) return fail("Manifest page is truncated but carries no cursor");
    // The insert yields false for a hash already in the set. With cursors A, B, A the third page
    // is refused, which catches longer circles as well as a cursor that points to itself. The
    // message quotes just the start of the cursor, as it may be long.
    if (!seen_cursors.insert(sha256_hex(*page.cursor)).second)
      return fail("Manifest cursor repeated: " + text_prefix(*page.cursor, http::Response::kExcerptBytes));
    // Reached only if the page was truncated, so a listing of exactly 1000 pages succeeds and one
    // that needs a further page fails.
    if (pages == kMaxManifestPages) return fail(fmt::format("Manifest has more than {} pages", kMaxManifestPages));
    cursor = std::move(page.cursor);
  }
  std::vector<ManifestEntry> files = join_pages(std::move(pages_read));
  log::info(kApiLog, "Fetched manifest with {} files", files.size());
  return files;
}

Result<ChunkManifest> ApiClient::get_chunk_manifest() const {
  const std::string target = url("/api/sync/chunk-manifest");
  log::debug(kApiLog, "Fetching chunk manifest");
  auto answer = TRY(call<ChunkManifestResponse>(Method::Get, target, {}, http::kPageAnswerLimit));
  log::info(kApiLog, "Fetched chunk manifest with {} chunks", answer.manifest.chunks.size());
  return std::move(answer.manifest);
}

Result<void> ApiClient::save_html_page(std::string_view path, std::string_view html) const {
  const std::string target = url("/api/sync/html-page");
  log::debug(kApiLog, "Saving HTML page: {}", path);
  TRY(call<SaveResponse>(Method::Post, target, json::encode(SavePageRequest{std::string(path), std::string(html)})));
  log::info(kApiLog, "Saved HTML page: {}", path);
  return {};
}

Result<void> ApiClient::save_site_page(std::string_view path, std::string_view html) const {
  const std::string target = url("/api/sync/site-page");
  log::debug(kApiLog, "Saving site page: {}", path);
  TRY(call<SaveResponse>(Method::Post, target, json::encode(SavePageRequest{std::string(path), std::string(html)})));
  log::info(kApiLog, "Saved site page: {}", path);
  return {};
}

Result<std::string> ApiClient::trigger_build(const BuildRequest& request) const {
  const std::string target = url("/api/sync/build");
  log::info(kApiLog, "Triggering build");
  auto answer = TRY(call<ArchitectTriggerResponse>(Method::Post, target, json::encode(request)));
  log::info(kApiLog, "Build job enqueued: {}", answer.job_id);
  // The log line above reads job_id, so the move has to stay last.
  return std::move(answer.job_id);
}

Result<ProjectStructureResponse> ApiClient::get_project_structure() const {
  const std::string target = url("/api/sync/project-structure");
  log::debug(kApiLog, "Fetching project structure");
  auto answer = call<ProjectStructureResponse>(Method::Get, target);
  if (answer) log::info(kApiLog, "Fetched project structure (version {})", answer->version);
  return answer;
}

// base_version is the service's version that the change was built on, with 0 for a service that
// holds no document yet. The answer carries the service's version after the update.
Result<ProjectStructureResponse> ApiClient::update_project_structure(const ProjectStructure& structure,
                                                                     std::int64_t base_version) const {
  const std::string target = url("/api/sync/project-structure");
  log::debug(kApiLog, "Updating project structure (base version {})", base_version);
  auto answer = call<ProjectStructureResponse>(Method::Put, target,
                                               json::encode(UpdateProjectStructureRequest{structure, base_version}));
  if (answer) log::info(kApiLog, "Updated project structure (new version {})", answer->version);
  return answer;
}

// Judges by the message text alone, and case matters: errors for a refused update must keep "409"
// or "conflict" in their wording for callers to recognise them.
bool is_version_conflict(const Error& error) {
  const std::string& text = error.message();
  return text.find("409") != std::string::npos || text.find("conflict") != std::string::npos;
}

}  // namespace tavio::api
