// Page edits spliced into a source text at the byte ranges the chunk
// manifest gives, whatever those ranges are. Valid UTF-8 edits of a valid
// text leave valid UTF-8; one edit changes the text only where its old
// text stood, at its range when the range holds it; edits whose ranges hold
// their old texts and do not overlap land exactly there.
//
// Input: the text, then one edit per part, parts split by NUL. A part is a
// line "start end kind" (kind m: the manifest places the element in this
// file, o: in another file, else the manifest does not know it), then the
// new text, then optionally \x01 and the old text; without one, the old
// text is the bytes of the range.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/local_source_update.h"
#include "commands/source_splice.h"
#include "fuzz_check.h"
#include "schema/chunk_manifest.h"
#include "text/utf8.h"

namespace {

using tavio::ChunkInfo;
using tavio::ChunkManifest;
using tavio::api::LocalSourceUpdate;

constexpr std::string_view kPath = "page.md";

struct Edit {
  LocalSourceUpdate update;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  char kind = ' ';
};

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<std::uint64_t> number(std::string_view& text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

std::optional<Edit> edit_of(std::string_view part, std::string_view text, std::size_t index) {
  const std::size_t line_end = part.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  std::string_view header = part.substr(0, line_end);
  Edit edit;
  auto start = number(header);
  auto end = number(header);
  if (!start || !end) return std::nullopt;
  edit.start = *start;
  edit.end = *end;
  while (header.starts_with(' ')) header.remove_prefix(1);
  if (!header.empty()) edit.kind = header[0];

  std::string_view body = part.substr(line_end + 1);
  const std::size_t old_at = body.find('\x01');
  edit.update.path = std::string(kPath);
  edit.update.elementId = "e" + std::to_string(index);
  edit.update.newContent = std::string(body.substr(0, old_at));
  if (old_at != std::string_view::npos) {
    edit.update.originalContent = std::string(body.substr(old_at + 1));
  } else if (edit.start <= edit.end && edit.end <= text.size()) {
    edit.update.originalContent = std::string(text.substr(edit.start, edit.end - edit.start));
  }
  return edit;
}

bool on_boundary(std::string_view text, std::uint64_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The range lies in the text, on character boundaries, and holds the old text.
bool holds(std::string_view text, const Edit& edit) {
  return !edit.update.originalContent.empty() && edit.start <= edit.end && edit.end <= text.size() &&
         on_boundary(text, edit.start) && on_boundary(text, edit.end) &&
         text.substr(edit.start, edit.end - edit.start) == edit.update.originalContent;
}

std::string replaced(std::string_view text, std::size_t at, std::size_t length, std::string_view with) {
  return std::string(text.substr(0, at)) + std::string(with) + std::string(text.substr(at + length));
}

void check_one(std::string_view text, const Edit& edit, const std::string& result) {
  const LocalSourceUpdate& u = edit.update;
  if (edit.kind == 'm' && holds(text, edit)) {
    FUZZ_CHECK(result == replaced(text, edit.start, edit.end - edit.start, u.newContent));
    return;
  }
  if (result == text) return;
  // Changed elsewhere than at the range: only where the old text stood.
  bool found = false;
  for (std::size_t at = text.find(u.originalContent);
       !found && at != std::string_view::npos && !u.originalContent.empty();
       at = text.find(u.originalContent, at + 1)) {
    found = result == replaced(text, at, u.originalContent.size(), u.newContent);
  }
  FUZZ_CHECK(found);
}

// Every edit placed in this file at a range holding its old text, no two
// ranges overlapping: the result is each range replaced, nothing else.
void check_disjoint(std::string_view text, std::vector<Edit> edits, const std::string& result,
                    const std::vector<std::string>& errors) {
  for (const Edit& edit : edits) {
    if (edit.kind != 'm' || !holds(text, edit)) return;
  }
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < edits.size(); ++i) {
    if (edits[i - 1].end > edits[i].start) return;
  }
  FUZZ_CHECK(errors.empty());
  std::string expected;
  std::uint64_t at = 0;
  for (const Edit& edit : edits) {
    expected += text.substr(at, edit.start - at);
    expected += edit.update.newContent;
    at = edit.end;
  }
  expected += text.substr(at);
  FUZZ_CHECK(result == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = split(std::string_view(reinterpret_cast<const char*>(data), size), '\0');
  const std::string_view text = parts[0];
  std::vector<Edit> edits;
  ChunkManifest manifest;
  bool utf8 = tavio::is_valid_utf8(text);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    auto edit = edit_of(parts[i], text, edits.size());
    if (!edit) continue;
    if (edit->kind == 'm' || edit->kind == 'o') {
      manifest.chunks[edit->update.elementId] =
          ChunkInfo{edit->kind == 'm' ? std::string(kPath) : "other.md", edit->start, edit->end, ""};
    }
    utf8 = utf8 && tavio::is_valid_utf8(edit->update.newContent) && tavio::is_valid_utf8(edit->update.originalContent);
    edits.push_back(std::move(*edit));
  }
  std::vector<const LocalSourceUpdate*> updates;
  for (const Edit& edit : edits) updates.push_back(&edit.update);

  std::vector<std::string> errors;
  const std::string result = tavio::app::apply_source_updates(std::string(text), kPath, updates, &manifest, errors);
  if (utf8) FUZZ_CHECK(tavio::is_valid_utf8(result));
  for (const std::string& line : errors) FUZZ_CHECK(line.starts_with(std::string(kPath) + ": "));
  if (edits.size() == 1) check_one(text, edits[0], result);
  check_disjoint(text, edits, result, errors);
  return 0;
}
