#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "base/log.h"
#include "base/log_targets.h"
#include "indexer/key_path.h"
#include "schema/ignore_set.h"
#include "syncer/syncer.h"
#include "text/quote.h"

namespace tavio {
namespace {

bool has_dot_name(std::string_view key) {
  for (std::size_t start = 0;;) {
    if (key.substr(start).starts_with('.')) return true;
    start = key.find('/', start);
    if (start == std::string_view::npos) return false;
    ++start;
  }
}

// Most of the synced files gone at once is far likelier an accident (a
// folder moved away, a checkout gone wrong) than the owner's wish; a few
// files always go.
constexpr std::size_t kFewDeletions = 10;

std::string cannot_check_text(const std::string& folder, const Error& error) {
  return fmt::format("the bound folder {} cannot be checked: {}", folder, error.message());
}

}  // namespace

Result<FolderIdentity> Syncer::bound_identity() {
  if (!root_id_) return fail(fmt::format("Failed to get metadata for {}", quote_text(root_.native())));
  auto bound = TRY(with_index([&](Indexer& index) { return index.bound_folder_identity(root_); }));
  if (bound) return *bound;
  TRY(with_index([&](Indexer& index) { return index.record_bound_folder(root_, *root_id_); }));
  return *root_id_;
}

std::optional<std::string> Syncer::bound_folder_unproven() {
  const std::string folder = quote_text(root_.native());
  if (!root_id_ || folder_identity(root_) != root_id_) {
    return fmt::format("the bound folder {} is another folder than when the sync began", folder);
  }
  auto bound = bound_identity();
  if (!bound) return cannot_check_text(folder, bound.error());
  if (*bound != *root_id_) {
    return fmt::format("the bound folder {} is another folder than the one bound there; choose it again to trust it",
                       folder);
  }
  return std::nullopt;
}

// The one rule of every remote deletion. A local file is proven absent only
// by the folder that was bound at the root's path, the one this engine was
// made over, only while that folder still holds a file the sync would upload
// (indexed, not ignored, no dot name), and only while most of its synced
// files are still there: an unmounted drive, a folder replaced, emptied or
// half lost all look like a site whose files were deleted. What it cannot
// prove is held in the index until the owner confirms it.
std::optional<std::string> Syncer::absence_unproven(AbsenceProof& proof, KeyResolver* seen) {
  const std::string folder = quote_text(root_.native());
  std::error_code ec;
  if (!std::filesystem::is_directory(root_, ec)) return fmt::format("the bound folder {} is missing", folder);
  if (auto other = bound_folder_unproven()) return other;
  if (!proof.witness.empty() && std::filesystem::is_regular_file(proof.witness, ec)) return std::nullopt;
  proof.witness.clear();

  auto cannot_check = [&](const Error& error) { return cannot_check_text(folder, error); };
  auto rows = with_index([](Indexer& index) { return index.indexed_keys(); });
  if (!rows) return cannot_check(rows.error());
  auto stored = with_index([](Indexer& index) { return index.project_structure(); });
  if (!stored) return cannot_check(stored.error());
  std::optional<IgnoreSet> ignore;
  if (*stored) {
    auto set = build_ignore_set((*stored)->structure.ignorePatterns, (*stored)->structure.files);
    if (!set) return cannot_check(set.error());
    ignore = std::move(*set);
  }

  KeyResolver fresh(root_);
  KeyResolver& resolver = seen != nullptr ? *seen : fresh;
  std::size_t synced = 0;
  std::size_t lost = 0;
  for (const IndexedKey& row : *rows) {
    if (row.synced) {
      ++synced;
      auto there = resolver.exists(row.key);
      if (there && !*there) ++lost;
    }
    if (!proof.witness.empty() || has_dot_name(row.key)) continue;
    auto local = resolver.resolve(row.key);
    if (!local || !*local || !std::filesystem::is_regular_file(**local, ec)) continue;
    // The rules name paths as they are on disk.
    if (ignore && is_ignored(*ignore, (*local)->lexically_relative(root_).generic_string())) continue;
    proof.witness = std::move(**local);
  }
  if (proof.witness.empty()) return fmt::format("the bound folder {} holds no file to sync", folder);
  if (lost > kFewDeletions && lost * 2 > synced) {
    proof.witness.clear();
    return fmt::format("{} of the {} synced files are gone from the bound folder {}", lost, synced, folder);
  }
  return std::nullopt;
}

}  // namespace tavio
