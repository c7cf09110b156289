/*
 * Keeps the service's state in a folder: database rows for fields, Keyed entries and file records,
 * and blob files for the bytes. Loading opens the database, takes in a state.json if there is one,
 * then has the state note its changes; it must come before any save, since it makes db_. A save
 * writes blobs, collects the changed rows under the state's lock, then writes them in one
 * transaction. The written_ maps mirror what the rows hold, and rewrite_ makes the next save
 * replace everything when the two may differ.
 */
#include "fake_service/state_folder.h"

#include <fmt/format.h>

#include <cstdio>
#include <set>

#include "base/file_io.h"
#include "fake_service/blobs.h"
#include "fake_service/record_rows.h"
#include "fake_service/state_json.h"

namespace tavio::testing::fake {
namespace {

constexpr std::string_view kDatabaseFile = "state.db";
constexpr std::string_view kJsonFile = "state.json";
// SQLite names its write-ahead files by adding these to the database's name. Left behind, they
// would sit beside the new state.db made in its place.
constexpr std::string_view kLogSuffixes[] = {"-wal", "-shm"};

// The database with its log files, to the first free name after
// state.db.corrupt; the name it went to.
Result<std::filesystem::path> move_database_aside(const std::filesystem::path& file) {
  auto aside = TRY(move_aside(file, ".corrupt"));
  // The suffix goes after the whole new name, so state.db-wal becomes state.db.corrupt-wal and
  // still belongs to the moved database.
  for (std::string_view suffix : kLogSuffixes) {
    std::filesystem::path log = file;
    log += suffix;
    std::filesystem::path log_aside = aside;
    log_aside += suffix;
    std::error_code error;
    // A log that is not there is no error: exists clears the code for a missing file, so only a
    // failed lookup or rename ends the loop early.
    if (std::filesystem::exists(log, error)) std::filesystem::rename(log, log_aside, error);
    if (error) return fail(os_error(error));
  }
  return aside;
}

}  // namespace

// The state's lock is taken only for the last step, because the two steps before it take that lock
// themselves.
Result<void> StateFolder::load(State& state) {
  MutexLock own(mutex_);
  TRY(open_database(state));
  TRY(take_in_json(state));
  MutexLock lock(state.mutex);
  // Comes last, so that what was just read is not noted as a change to be saved again.
  state.note_changes();
  return {};
}

Result<void> StateFolder::open_database(State& state) {
  const std::filesystem::path file = folder_ / kDatabaseFile;
  auto opened = StateDb::open(file);
  // Carries the error of either step, opening or reading, to the one recovery path below.
  Result<void> read = opened ? Result<void>() : fail(opened.error());
  if (opened) {
    db_.emplace(std::move(*opened));
    read = read_database(state);
    if (read) return {};
    // The database object goes before its files are renamed and before a new one is opened under
    // the same name.
    db_.reset();
  }
  auto aside = TRY_CONTEXT(move_database_aside(file),
                           fmt::format("State database {} cannot be opened ({}) nor moved aside", file.string(),
                                       read.error().message()));
  std::fprintf(stderr, "State database %s cannot be opened (%s); moved it to %s and started with no state\n",
               file.c_str(), read.error().message().c_str(), aside.c_str());
  db_.emplace(TRY_CONTEXT(StateDb::open(file), fmt::format("Failed to make the state database {}", file.string())));
  return {};
}

// Into a state of its own first, so that one that fails to read leaves
// nothing behind.
Result<void> StateFolder::read_database(State& state) {
  State read;
  MutexLock reading(read.mutex);
  for (const FieldRow& row : TRY(db_->fields())) {
    if (row.scope == kServiceScope) {
      TRY(read_field_row(read, row));
    } else if (auto user_id = user_of_scope(row.scope)) {
      // The first row of a site makes the site. Rows of a scope that is neither the service's nor
      // a site's are passed over.
      TRY(read_field_row(read.sites[*user_id], row));
    }
  }
  for (const EntryRow& row : TRY(db_->entries())) {
    if (row.scope == kServiceScope) {
      TRY(read_entry_row(read, row));
    } else if (auto user_id = user_of_scope(row.scope)) {
      TRY(read_entry_row(read.sites[*user_id], row));
    }
  }
  std::map<std::string, SharedBytes> bytes;
  for (FileRow& row : TRY(db_->files())) {
    SharedBytes content = TRY(read_blob(folder_ / kBlobFolder, row.blob, row.path, bytes));
    read.sites[row.user_id].files[row.path] = File{.content = std::move(content), .sha256 = std::move(row.sha256),
                                                   .content_type = std::move(row.content_type),
                                                   .uploaded_at = row.uploaded_at};
  }

  // Every row and blob has been read by now, so the caller's state changes as a whole or not at
  // all.
  MutexLock lock(state.mutex);
  for_each_field<State>([&](const auto& field) { state.*field.member = std::move(read.*field.member); });
  state.sites = std::move(read.sites);
  hold_as_written(state);
  return {};
}

// Fills the mirrors from a state just read. Without this, the first save would take each reached
// site for a new one and write it whole. Keyed fields are left out, as their changes are saved
// entry by entry.
void StateFolder::hold_as_written(State& state) {
  std::map<std::string, std::string> fields;
  for_each_field<State>([&](const auto& field) {
    if constexpr (!is_keyed_v<member_type_t<State, decltype(field)>>) {
      fields[std::string(field.key)] = json::encode(state.*field.member);
    }
  });
  written_fields_ = std::move(fields);
  // The entry itself matters as well as its fields: collect takes a user id found here to mean
  // that the database has rows for that site.
  for (const auto& [user_id, site] : state.sites) copy_plain_fields(site, written_sites_[user_id]);
}

// A state.json beside a database that holds a state was taken in already,
// by a service stopped before it renamed the file.
Result<void> StateFolder::take_in_json(State& state) {
  const std::filesystem::path file = folder_ / kJsonFile;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return {};
  if (!TRY(db_->holds_state())) {
    auto read = read_state_json(file, folder_ / kBlobFolder, state);
    if (!read) {
      auto aside = TRY_CONTEXT(move_aside(file, ".corrupt"),
                               fmt::format("State file {} cannot be read ({}) nor moved aside", file.string(),
                                           read.error().message()));
      std::fprintf(stderr, "State file %s cannot be read (%s); moved it to %s and started with no state\n",
                   file.c_str(), read.error().message().c_str(), aside.c_str());
      return {};
    }
    // Changes are not noted yet at this point, so collect could not tell what to write; replacing
    // all rows writes the whole state.
    rewrite_ = true;
    TRY_CONTEXT(write_changes(state, {}), fmt::format("Failed to take in the state file {}", file.string()));
  }
  // Renamed only after the rows are committed. The other way round, a stop between the two steps
  // would leave neither a state.json nor rows to load.
  auto imported = TRY(move_aside(file, ".imported"));
  std::fprintf(stderr, "Took in the state file %s and renamed it %s\n", file.c_str(), imported.c_str());
  return {};
}

// The blobs of the files changed so far are written first, beside the saves
// of other requests; the rows are then written one save at a time, with
// those blobs' names (another request's blobs are there, written by its own
// save).
Result<void> StateFolder::save(State& state) {
  std::vector<FileChange> changed;
  {
    MutexLock lock(state.mutex);
    for (const std::string& user_id : state.reached_files) {
      auto site = state.sites.find(user_id);
      if (site == state.sites.end()) continue;
      // The noted changes are only looked at here; collect takes them out later. Removed files are
      // skipped, having no bytes to write.
      for (const std::string& path : site->second.files.changes()) {
        if (auto file = site->second.files.find(path); file != site->second.files.end()) {
          changed.push_back({user_id, path, file->second, ""});
        }
      }
    }
  }
  auto blobs = write_blobs(changed, {});
  MutexLock own(mutex_);
  // rewrite_ is guarded by mutex_, so the failure is dealt with only once that lock is held.
  if (!blobs) {
    rewrite_ = true;
    return blobs;
  }
  // A file changed since the list above was made is found by collect, and its blob is written
  // then.
  return write_changes(state, changed);
}

// Bytes among those `written` already are not hashed nor looked for again.
Result<void> StateFolder::write_blobs(std::vector<FileChange>& files, std::span<const FileChange> written) {
  // Keyed by the address of the bytes, which copies of a File share. A file untouched since the
  // first pass has the same address and reuses its blob name; one replaced in between has another
  // and is hashed. `written` keeps its bytes alive, so no address can be reused during the call.
  std::map<const std::string*, const std::string*> blob_of;
  for (const FileChange& change : written) {
    if (change.file) blob_of.emplace(change.file->content.get(), &change.blob);
  }
  const std::filesystem::path blob_folder = folder_ / kBlobFolder;
  for (FileChange& change : files) {
    if (!change.file) continue;
    if (auto known = blob_of.find(change.file->content.get()); known != blob_of.end()) {
      change.blob = *known->second;
      continue;
    }
    // The flag is atomic because save comes here without mutex_; it is set only once the folder
    // has been made.
    if (!blob_folder_made_) {
      TRY(create_folder(blob_folder));
      blob_folder_made_ = true;
    }
    change.blob = TRY(write_blob(blob_folder, *change.file->content));
  }
  return {};
}

// The rows are collected under the state's lock; the blobs and the rows are
// written without it.
Result<void> StateFolder::write_changes(State& state, std::span<const FileChange> written) {
  StateChanges changes;
  std::vector<FileChange> files;
  {
    MutexLock lock(state.mutex);
    collect(state, changes, files);
  }
  auto rows = write_rows(changes, files, written);
  // collect has already taken out the noted changes and moved the mirrors on, so a failed write
  // cannot be retried from them; the next save has to replace every row.
  if (!rows) rewrite_ = true;
  return rows;
}

Result<void> StateFolder::write_rows(StateChanges& changes, std::vector<FileChange>& files,
                                     std::span<const FileChange> written) {
  // Blobs go before rows, so that no committed row names a blob still to be written.
  TRY(write_blobs(files, written));
  for (FileChange& change : files) {
    if (!change.file) {
      changes.removed_files.emplace_back(std::move(change.user_id), std::move(change.path));
      continue;
    }
    changes.files.push_back(FileRow{std::move(change.user_id), std::move(change.path), std::move(change.blob),
                                    std::move(change.file->sha256), std::move(change.file->content_type),
                                    change.file->uploaded_at});
  }
  // A full replacement is never empty, so it clears the old rows even when the state has nothing
  // left to write.
  if (changes.empty()) return {};
  return db_->write(changes);
}

void StateFolder::collect(State& state, StateChanges& changes, std::vector<FileChange>& files) {
  // Cleared here and set again by write_changes if the write fails.
  const bool whole = std::exchange(rewrite_, false);
  changes.replace_all = whole;
  if (whole) {
    written_fields_.clear();
    written_sites_.clear();
    // With the mirrors emptied and each site marked as reached, the loop below treats all of them
    // as new.
    for (const auto& [user_id, site] : state.sites) state.reached_sites.insert(user_id);
  }
  // Taken out for the comparison, which the lock's analysis cannot follow.
  std::map<std::string, std::string> written_fields = std::move(written_fields_);
  collect_record_rows(
      state, std::string(kServiceScope), whole,
      [&written_fields](const auto& field, const auto& value) {
        std::string text = json::encode(value);
        // A field not held yet starts as the empty string, which no JSON text equals, so it counts
        // as changed.
        std::string& held = written_fields[std::string(field.key)];
        if (held == text) return false;
        held = std::move(text);
        return true;
      },
      changes);
  written_fields_ = std::move(written_fields);

  const std::set<std::string> reached = std::exchange(state.reached_sites, {});
  std::set<std::string> touched = std::exchange(state.reached_files, {});
  touched.insert(reached.begin(), reached.end());
  for (const std::string& user_id : touched) {
    auto site = state.sites.find(user_id);
    if (site == state.sites.end()) {
      // A site made and removed between two saves was never written and needs no removal. In a
      // full replacement the mirror is empty, and replace_all covers the old rows.
      if (written_sites_.erase(user_id) > 0) changes.removed_sites.push_back(user_id);
      continue;
    }
    auto [held, added] = written_sites_.try_emplace(user_id);
    const bool new_site = whole || added;
    // A site reached only through its files skips the comparison of its fields.
    if (new_site || reached.contains(user_id)) {
      collect_record_rows(
          site->second, site_scope(user_id), new_site,
          [&held](const auto& field, const auto& value) {
            auto& written = held->second.*field.member;
            if (written == value) return false;
            written = value;
            return true;
          },
          changes);
    }

    Keyed<File>& site_files = site->second.files;
    // Taken out even for a new site, whose files are all written anyway; otherwise the next save
    // would write them again.
    const auto changed = site_files.take_changes();
    if (new_site) {
      for (const auto& [path, file] : site_files) files.push_back({user_id, path, file, ""});
      continue;
    }
    for (const std::string& path : changed) {
      auto file = site_files.find(path);
      // A changed path that is no longer there goes without a file, which write_rows turns into a
      // removal.
      files.push_back({user_id, path, file == site_files.end() ? std::nullopt : std::optional(file->second), ""});
    }
  }
}

}  // namespace tavio::testing::fake
