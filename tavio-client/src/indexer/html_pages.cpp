/*
 * Keeps HTML pages in one table, keyed by namespace and path, each with a flag for content that is
 * dirty. Fetched content replaces clean rows only, and the conditional methods put their check
 * into the statement that writes, so no other writer can come between the two.
 */
#include <sqlite3.h>

#include "indexer/clock.h"
#include "indexer/indexer.h"

namespace tavio {
namespace {

// The column order must match the types `read_page` unpacks. Callers append their own WHERE
// clause.
constexpr std::string_view kSelectPage = "SELECT namespace, path, content, updated_at, dirty FROM html_pages";

Result<HtmlPageRecord> read_page(const db::Statement& row) {
  auto [namespace_, path, content, updated_at, dirty] =
      TRY(row.columns<std::string, std::string, std::string, int64_t, int32_t>());
  return HtmlPageRecord{std::move(namespace_), std::move(path), std::move(content), updated_at, dirty != 0};
}

// Carries the length instead of the content, so a listing does not load whole pages. SQLite counts
// text in characters, not bytes.
Result<HtmlPageSummary> read_summary(const db::Statement& row) {
  auto [path, length, updated_at, dirty] = TRY(row.columns<std::string, int64_t, int64_t, int32_t>());
  return HtmlPageSummary{std::move(path), length, updated_at, dirty != 0};
}

// Stores exactly 0 or 1, which the `dirty = 1` filter above depends on.
int64_t flag(bool value) { return value ? 1 : 0; }

}  // namespace

Result<std::optional<HtmlPageRecord>> Indexer::html_page(std::string_view namespace_, std::string_view path) {
  return conn_.query_optional(std::string(kSelectPage) + " WHERE namespace = ? AND path = ?", read_page, namespace_,
                              path);
}

Result<std::vector<HtmlPageRecord>> Indexer::html_pages(std::string_view namespace_) {
  return conn_.query_all(std::string(kSelectPage) + " WHERE namespace = ? ORDER BY path", read_page, namespace_);
}

Result<std::vector<HtmlPageRecord>> Indexer::dirty_html_pages(std::string_view namespace_) {
  return conn_.query_all(std::string(kSelectPage) + " WHERE namespace = ? AND dirty = 1 ORDER BY path", read_page,
                         namespace_);
}

Result<std::vector<HtmlPageSummary>> Indexer::html_page_summaries(std::string_view namespace_) {
  return conn_.query_all(
      "SELECT path, length(content), updated_at, dirty FROM html_pages WHERE namespace = ? ORDER BY path",
      read_summary, namespace_);
}

// Overwrites without a condition: content, time and flag all take the new values, even where the
// stored page was dirty.
Result<void> Indexer::upsert_html_page(std::string_view namespace_, std::string_view path, std::string_view content,
                                       bool dirty) {
  auto now = TRY(unix_now());
  return conn_.execute(
      "INSERT INTO html_pages (namespace, path, content, updated_at, dirty) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT(namespace, path) DO UPDATE SET content = excluded.content, updated_at = excluded.updated_at, "
      "dirty = excluded.dirty",
      namespace_, path, content, now, flag(dirty));
}

// Writes only while the stored content still equals `expected`, and marks the page dirty. False
// means that the page is missing or has changed since the caller read it.
Result<bool> Indexer::replace_html_page_if(std::string_view namespace_, std::string_view path,
                                           std::string_view expected, std::string_view content) {
  auto now = TRY(unix_now());
  TRY(conn_.execute(
      "UPDATE html_pages SET content = ?, updated_at = ?, dirty = 1 WHERE namespace = ? AND path = ? AND content = ?",
      content, now, namespace_, path, expected));
  // Counts the rows of the latest write on this connection, so no other write may come before it.
  // The key allows at most one.
  return sqlite3_changes(conn_.handle()) > 0;
}

// A dirty row is left as it is and the call still succeeds, so success does not mean that the
// fetched content was stored.
Result<void> Indexer::store_fetched_html_page(std::string_view namespace_, std::string_view path,
                                              std::string_view content) {
  const int64_t now = TRY(unix_now());
  return conn_.execute(
      "INSERT INTO html_pages (namespace, path, content, updated_at, dirty) VALUES (?, ?, ?, ?, 0) "
      "ON CONFLICT(namespace, path) DO UPDATE SET content = excluded.content, updated_at = excluded.updated_at, "
      "dirty = 0 WHERE html_pages.dirty = 0",
      namespace_, path, content, now);
}

// Compares time and length instead of content. If the page grew from 120 to 130 characters since
// the summary was read, no row matches and it stays dirty.
Result<void> Indexer::clear_html_page_dirty_if_unchanged(std::string_view namespace_, const HtmlPageSummary& read) {
  const int64_t now = TRY(unix_now());
  return conn_.execute(
      "UPDATE html_pages SET dirty = 0, updated_at = ? WHERE namespace = ? AND path = ? AND dirty <> 0 "
      "AND updated_at = ? AND length(content) = ?",
      now, namespace_, read.path, read.updated_at, read.content_length);
}

// Compares the whole content, so a page edited meanwhile keeps its flag.
Result<void> Indexer::clear_html_page_dirty_if(std::string_view ns, std::string_view path, std::string_view content) {
  const int64_t now = TRY(unix_now());
  return conn_.execute(
      "UPDATE html_pages SET dirty = 0, updated_at = ? WHERE namespace = ? AND path = ? AND content = ?", now, ns,
      path, content);
}

// Leaves the content alone but moves `updated_at`. A page without a row is not created.
Result<void> Indexer::set_html_page_dirty(std::string_view namespace_, std::string_view path, bool dirty) {
  auto now = TRY(unix_now());
  return conn_.execute("UPDATE html_pages SET dirty = ?, updated_at = ? WHERE namespace = ? AND path = ?",
                       flag(dirty), now, namespace_, path);
}

}  // namespace tavio
