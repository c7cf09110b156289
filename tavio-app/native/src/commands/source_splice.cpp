/*
 * Splits a file's updates into those with a recorded byte range and those that must be searched
 * for, then applies the ranges first and the searches last. The ranges describe the text as it was
 * recorded, so searches that change lengths must not run ahead of them. A range is checked against
 * the current text just before its splice and falls back to the search if it no longer fits.
 */
#include "commands/source_splice.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

namespace tavio::app {
namespace {

using api::LocalSourceUpdate;

struct Positioned {
  std::uint64_t start;
  std::uint64_t end;
  const LocalSourceUpdate* update;
};

// A UTF-8 continuation byte looks like 10xxxxxx, so an offset on one lies inside a character. For
// "é", bytes C3 A9, offsets 0 and 2 pass and 1 fails. The offset must not exceed the size.
bool at_character_boundary(std::string_view text, std::uint64_t offset) {
  return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

bool holds_original(std::string_view text, const Positioned& p) {
  // The bounds come first because the checks below index into the text.
  if (p.start > p.end || p.end > text.size()) return false;
  if (!at_character_boundary(text, p.start) || !at_character_boundary(text, p.end)) return false;
  return text.substr(p.start, p.end - p.start) == p.update->originalContent;
}

void search_and_replace(std::string& text, std::string_view path, const LocalSourceUpdate& update,
                        std::vector<std::string>& errors) {
  const std::string& original = update.originalContent;
  const std::size_t first = text.find(original);
  if (first == std::string::npos) {
    errors.push_back(fmt::format("{}: Could not find original content for element {}", path, update.elementId));
    return;
  }
  // The second search starts behind the first match: "aa" occurs once in "aaa" and is replaced,
  // but twice in "aaaa" and is skipped.
  if (text.find(original, first + original.size()) != std::string::npos) {
    errors.push_back(fmt::format("{}: Multiple matches for element {} - update skipped", path, update.elementId));
    return;
  }
  text.replace(first, original.size(), update.newContent);
}

}  // namespace

std::string apply_source_updates(std::string text, std::string_view path,
                                 const std::vector<const LocalSourceUpdate*>& updates, const ChunkManifest* manifest,
                                 std::vector<std::string>& errors) {
  std::vector<Positioned> positioned;
  std::vector<const LocalSourceUpdate*> searched;
  for (const LocalSourceUpdate* update : updates) {
    // An empty text would be found at any position, so it can name no place to edit.
    if (update->originalContent.empty()) {
      errors.push_back(fmt::format("{}: Original content empty for element {}", path, update->elementId));
      continue;
    }
    const ChunkInfo* chunk = nullptr;
    if (manifest != nullptr) {
      auto found = manifest->chunks.find(update->elementId);
      if (found != manifest->chunks.end()) chunk = &found->second;
    }
    if (chunk != nullptr && chunk->file == path) {
      positioned.push_back({chunk->start, chunk->end, update});
      continue;
    }
    // The mismatch is reported, but the update is still tried by search, so its line in `errors`
    // does not mean it was left out.
    if (chunk != nullptr) {
      errors.push_back(fmt::format("{}: Manifest file mismatch for element {} (expected {}, got {})", path,
                                   update->elementId, path, chunk->file));
    }
    searched.push_back(update);
  }

  // From the end backwards, so the ranges still to come stay where they were.
  std::stable_sort(positioned.begin(), positioned.end(),
                   [](const Positioned& a, const Positioned& b) { return a.start > b.start; });
  // Updates with equal starts keep the order in which they were passed in.
  for (const Positioned& p : positioned) {
    if (holds_original(text, p)) {
      text.replace(p.start, p.end - p.start, p.update->newContent);
    } else {
      search_and_replace(text, path, *p.update, errors);
    }
  }
  for (const LocalSourceUpdate* update : searched) search_and_replace(text, path, *update, errors);
  return text;
}

}  // namespace tavio::app
