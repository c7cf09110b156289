/*
 * Turns paths into the lower-case, slash-separated keys that files are matched by, and tells text
 * sources by their extension. ASCII paths are converted byte by byte; a path with any other byte
 * is first made valid UTF-8, then lower-cased through ICU by way of UTF-16. The remote form is
 * built on the same key, so both agree on case and separators.
 */
#include "text/keys.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "text/quote.h"

namespace tavio {

namespace {

// Lower-cases an ASCII text in place; leaves any other as it is, with false.
bool lower_ascii(std::string& text) {
  // The whole text is checked before the first change, so a false return leaves it untouched.
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return true;
}

}  // namespace

std::string lower_case(std::string_view utf8) {
  if (std::string out(utf8); lower_ascii(out)) return out;

  UErrorCode status = U_ZERO_ERROR;
  int32_t length16 = 0;
  // With no buffer this call only measures, and reports an overflow in `status`; ICU functions do
  // nothing when handed a failed status, hence the reset before each call.
  u_strFromUTF8(nullptr, 0, &length16, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  std::vector<UChar> source(static_cast<size_t>(length16) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(source.data(), length16 + 1, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()), &status);

  std::vector<UChar> lowered(static_cast<size_t>(length16) * 3 + 1);
  status = U_ZERO_ERROR;
  int32_t lowered_length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(),
                                        length16, "", &status);
  // Lower-casing can lengthen text, as U+0130 becomes two units; on overflow ICU still returns the
  // full length needed, so a second call fits.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    lowered.resize(static_cast<size_t>(lowered_length) + 1);
    status = U_ZERO_ERROR;
    lowered_length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(), length16,
                                  "", &status);
  }

  int32_t length8 = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &length8, lowered.data(), lowered_length, &status);
  std::string out(static_cast<size_t>(length8), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), length8, nullptr, lowered.data(), lowered_length, &status);
  return out;
}

namespace {

std::string normalize_any_path_key(std::string_view path) {
  std::string key = to_valid_utf8(path);
  for (char& c : key) {
    if (c == '\\') c = '/';
  }
  // Runs after the backslashes are turned, so a mixed lead goes too; when nothing but slashes is
  // left, the search gives npos and `min` erases the whole key.
  key.erase(0, std::min(key.find_first_not_of('/'), key.size()));
  return lower_case(key);
}

}  // namespace

// Keys are built for every manifest entry and index row of a sync, and
// nearly all are ASCII: one pass does it, and other text takes the long way.
std::string normalize_path_key(std::string_view path) {
  const std::string_view rest = path.substr(std::min(path.find_first_not_of("/\\"), path.size()));
  unsigned char high = 0;
  // The OR of all bytes reaches 0x80 exactly when at least one of them is not ASCII.
  for (char c : rest) high |= static_cast<unsigned char>(c);
  if (high >= 0x80) return normalize_any_path_key(path);
  std::string key(rest);
  for (char& c : key) c = c == '\\' ? '/' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return key;
}

std::string path_key(const std::filesystem::path& relative) { return normalize_path_key(relative.native()); }

std::string remote_path(std::string_view path) { return fmt::format("/{}", normalize_path_key(path)); }

bool is_text_source(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  if (name.empty() || name == "..") return false;
  size_t dot = name.rfind('.');
  // A leading dot marks no extension, so ".md" is refused, while "archive.tar.md" counts by its
  // last dot.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == "txt" || ext == "md";
}

}  // namespace tavio
