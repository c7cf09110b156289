#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/folder_id.h"
#include "base/hash_taken.h"
#include "db/sqlite.h"
#include "indexer/cached_records.h"
#include "indexer/file_record.h"
#include "indexer/hash_ahead.h"
#include "indexer/held_deletion.h"
#include "schema/chunk_manifest.h"
#include "schema/project_structure.h"

namespace tavio {

class KeyResolver;
class WriteBatch;

// One open connection to index.db plus the bound folder whose files the
// `files` table describes. Not safe for use by two threads at once. The
// Indexers of this process on one file take turns to write; a lock that
// another process holds is waited for up to five seconds.
class Indexer {
 public:
  // Opens (creating when missing) the database file and brings its schema up
  // to date; the file's folder must exist.
  static Result<Indexer> open(const std::filesystem::path& db_path, const std::filesystem::path& root);
  // The same for the tables that do not describe a folder's files (cached
  // pages and sources, chunk manifest, project structure), where no folder
  // may be bound: its root is empty, and the `files` table's operations,
  // which resolve keys under the root, are not for it.
  static Result<Indexer> open_without_folder(const std::filesystem::path& db_path);

  const std::filesystem::path& root() const { return root_; }

  // The marks after a push to the service (`*_if*`, `mark_structure_pushed`)
  // take effect only while the row still holds what was sent, so a change
  // stored meanwhile (by this or another connection) is not taken for one
  // that is on the server.

  // Table `files` (files.cpp, folder_scan.cpp).

  // SHA-256 of the file's content, read in 64 KiB blocks.
  static Result<std::string> hash_file(const std::filesystem::path& path);

  // Indexes one file under the root and returns its row; none (and nothing
  // written) when the path is not a regular file, when its key is one that
  // no file can be uploaded under (check_upload_key), or when another name
  // on disk with the same key comes first in name order (key_path.h); the
  // last two are logged once. A file whose modification
  // second and size are unchanged is not read again, unless that second is
  // not older than the one its row was indexed in (a write later in that
  // second would leave both as they are); new content resets the row's sync
  // state.
  Result<std::optional<FileRecord>> index_file(const std::filesystem::path& path);
  // The same within a pass over many files: the names that share the key
  // are looked up through the pass's resolver, under this root.
  Result<std::optional<FileRecord>> index_file(const std::filesystem::path& path, KeyResolver& pass);

  // Keys are used as given, not normalised again.
  Result<std::optional<FileRecord>> file_record(std::string_view key);
  Result<int64_t> count_files();
  Result<std::vector<FileRecord>> unsynced_files();
  // What the row's hash was taken from, while the row still holds `sha256`;
  // none otherwise, and for rows of older clients, which kept no time.
  Result<std::optional<HashTaken>> hash_taken(std::string_view key, std::string_view sha256);
  Result<std::vector<FileRecord>> all_files();
  // Every row's key and sync state, in the order of all_files.
  Result<std::vector<IndexedKey>> indexed_keys();
  // Synced rows, newest first, rows without a sync time last.
  Result<std::vector<FileRecord>> recently_synced_files();
  Result<void> mark_synced(std::string_view key);
  // The files are marked in one transaction, in order; the number of rows
  // that had their hash and are now synced. A failed mark keeps the marks
  // before it and tries none after it.
  struct SentFile {
    std::string_view key;
    std::string_view sha256;
  };
  Result<std::size_t> mark_synced_if_hash(std::span<const SentFile> files);
  Result<void> remove_file(std::string_view key);

  // Removes the rows whose key names nothing under the root; the count.
  Result<int64_t> cleanup_stale();

  // Indexes every regular file below `folder`, depth first, skipping names
  // that begin with "." and appending each record in walk order. In a full
  // scan, of two names with one key only the first in name order is indexed.
  Result<void> scan_dir(const std::filesystem::path& folder, std::vector<FileRecord>& records);

  // cleanup_stale, then scan_dir of the root; every file indexed, in order.
  Result<std::vector<FileRecord>> full_scan();

  // Table `held_deletions` (held_deletions.cpp): remote deletions held back
  // until the owner confirms them, by file key; oldest first.
  Result<std::vector<HeldDeletion>> held_deletions();
  // A key held already keeps its reason and time.
  Result<void> hold_deletions(std::span<const std::string> keys, std::string_view reason);
  Result<void> release_held_deletions(std::span<const std::string> keys);

  // Table `bound_folders` (bound_folders.cpp): the identity each folder path
  // had when it was bound, so that another folder put at the same path is
  // not taken for it.
  Result<std::optional<FolderIdentity>> bound_folder_identity(const std::filesystem::path& folder);
  Result<void> record_bound_folder(const std::filesystem::path& folder, const FolderIdentity& identity);

  // Table `html_pages` (html_pages.cpp): cached pages. Lists are ordered by
  // path, byte-wise.
  Result<std::optional<HtmlPageRecord>> html_page(std::string_view namespace_, std::string_view path);
  Result<std::vector<HtmlPageRecord>> html_pages(std::string_view namespace_);
  Result<std::vector<HtmlPageRecord>> dirty_html_pages(std::string_view namespace_);
  Result<std::vector<HtmlPageSummary>> html_page_summaries(std::string_view namespace_);
  // Sets the dirty flag to `dirty` on insert and update alike.
  Result<void> upsert_html_page(std::string_view namespace_, std::string_view path, std::string_view content,
                                bool dirty);
  // Stores `content` as dirty while the row still holds `expected`; whether
  // it did. A page saved meanwhile through another connection stays as saved.
  Result<bool> replace_html_page_if(std::string_view namespace_, std::string_view path, std::string_view expected,
                                    std::string_view content);
  // Stores a page as the service sent it, clean, unless its row holds local
  // changes: one statement, so a copy made dirty while the page was being
  // fetched keeps its content and its mark.
  Result<void> store_fetched_html_page(std::string_view namespace_, std::string_view path, std::string_view content);
  // Clears the dirty mark while the row is still the dirty one `read` saw
  // (same write time and length); a row rewritten since keeps its mark.
  Result<void> clear_html_page_dirty_if_unchanged(std::string_view namespace_, const HtmlPageSummary& read);
  // Clears the page's dirty mark while its content is still `content`.
  Result<void> clear_html_page_dirty_if(std::string_view ns, std::string_view path, std::string_view content);
  // A page that is not cached is no error.
  Result<void> set_html_page_dirty(std::string_view namespace_, std::string_view path, bool dirty);

  // Table `source_cache` (source_cache.cpp): cached sources, by path as the
  // caller gives it.
  Result<std::optional<SourceCacheEntry>> source_cache_entry(std::string_view path);
  Result<void> upsert_source_cache(std::string_view path, std::string_view content, std::string_view sha256_hash);
  // Writes the rows in order, in short transactions; on a failure the rows
  // before it stay written and the rest are not.
  Result<void> upsert_source_cache(std::span<const SourceText> rows);
  // The hash of every cached text by path, without the texts themselves.
  Result<std::unordered_map<std::string, std::string>> source_cache_hashes();
  Result<void> delete_source_cache(std::string_view path);

  // Table `chunk_manifest` (chunk_manifest.cpp): the one stored manifest.
  Result<std::optional<ChunkManifest>> chunk_manifest();
  Result<void> save_chunk_manifest(const ChunkManifest& manifest);

  // Table `project_structure` (project_structure.cpp): the one stored
  // document.
  Result<std::optional<StoredProjectStructure>> project_structure();
  // A local change: unsynced, the version one above the stored one (1 for
  // the first); returns that version.
  Result<int64_t> save_local_structure(const ProjectStructure& structure);
  // A pulled document: synced, both versions the server's.
  Result<void> save_server_structure(const ProjectStructure& structure, int64_t server_version);
  // A pushed document: synced at the server's version, local version kept.
  Result<void> mark_structure_synced(int64_t server_version);
  // Records the server's version; the row becomes synced only while its
  // local version is still `pushed_version`.
  Result<void> mark_structure_pushed(int64_t pushed_version, int64_t server_version);

 private:
  Indexer(std::filesystem::path root, db::Connection conn) : root_(std::move(root)), conn_(std::move(conn)) {}

  // A row as a full scan reads it before it walks.
  struct KnownRow {
    FileRecord record;
    std::optional<int64_t> indexed_at;  // none in rows of older clients
  };
  // The rows a full scan read before it walks, by key; each one is taken
  // out when its file is met.
  using KnownRows = std::unordered_map<std::string, KnownRow>;
  Result<KnownRows> known_rows();
  // A name a full scan has met, by its key.
  struct MetName {
    std::string name;  // relative, as on disk; empty when it is the key itself
    bool written = false;              // its row is written by this scan
    std::optional<KnownRow> before{};  // the row as it was, when written
  };
  // What a full scan knows as it walks.
  struct ScanRows {
    KnownRows known;
    std::unordered_map<std::string, MetName> met;
  };

  // The scan passes the metadata it has just read for the entry, its batch,
  // whose current transaction the write joins, and the file's hash where it
  // was taken ahead.
  Result<std::optional<FileRecord>> index_file(const std::filesystem::path& path, const struct stat* scanned,
                                               WriteBatch* batch, HashAhead::Hashed* hashed);
  Result<void> write_file_record(const FileRecord& record, std::optional<int64_t> indexed_at, WriteBatch* batch);
  // Puts back the row as it was before a scan wrote it; none: no row.
  Result<void> restore_row(const std::string& key, const std::optional<KnownRow>& before, WriteBatch& batch);
  // Deletes the rows of the keys that name nothing under the root; the count.
  Result<int64_t> remove_stale(std::span<const std::string> keys);
  Result<void> scan_dir(const std::filesystem::path& folder, std::vector<FileRecord>& records, ScanRows* rows);
  // `relative` is the folder's path below the walk's start, ending in "/"
  // unless empty; known rows are only given for a walk from the root.
  Result<void> scan_tree(const std::filesystem::path& folder, std::string& relative, std::vector<FileRecord>& records,
                         std::vector<FolderId>& ancestors, WriteBatch& batch, ScanRows* rows);
  Result<void> scan_file(std::filesystem::path path, const std::string& relative, const struct stat& st,
                         std::vector<FileRecord>& records, HashAhead& ahead, WriteBatch& batch, ScanRows* rows);
  // A second name of a key met: the first in name order keeps the row.
  Result<void> scan_twin(const std::filesystem::path& path, const std::string& relative, const std::string& key,
                         const struct stat& st, MetName& seen, std::vector<FileRecord>& records, HashAhead& ahead,
                         WriteBatch& batch);
  // Writes the rows of the files hashed ahead, in the order they were met,
  // but for the last `keep`, which go on hashing.
  Result<void> index_hashed(HashAhead& ahead, std::vector<FileRecord>& records, WriteBatch& batch,
                            std::size_t keep = 0);

  std::filesystem::path root_;
  db::Connection conn_;
};

}  // namespace tavio
