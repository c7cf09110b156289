#include "indexer/key_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/file_io.h"
#include "text/keys.h"
#include "text/quote.h"

namespace tavio {

namespace fs = std::filesystem;

Result<void> check_file_key(std::string_view key) {
  if (key.starts_with('/')) return fail(fmt::format("Invalid file key {}: absolute path", quote_text(key)));
  if (key.empty()) return {};
  for (size_t start = 0;;) {
    size_t end = key.find('/', start);
    std::string_view part = key.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty() || part == "." || part == "..") {
      return fail(fmt::format("Invalid file key {}: bad path component", quote_text(key)));
    }
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
}

namespace {

// `dir / name` for a name without "/", as a string.
std::string joined(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && !path.ends_with('/')) path += '/';
  path += name;
  return path;
}

}  // namespace

Result<std::optional<fs::path>> resolve_key_path(const fs::path& root, std::string_view key) {
  return KeyResolver(root).resolve(key);
}

Result<std::optional<fs::path>> KeyResolver::resolve(std::string_view key) {
  const std::optional<std::string>* found = TRY(find(key));
  if (!*found) return std::nullopt;
  return std::optional<fs::path>(**found);
}

Result<bool> KeyResolver::exists(std::string_view key) {
  const std::optional<std::string>* found = TRY(find(key));
  return found->has_value();
}

// The exact spelling of the whole key is the first path the search would
// try, so when it exists a single stat finds it. A failure to look is not
// remembered: it is asked again.
Result<const std::optional<std::string>*> KeyResolver::find(std::string_view key) {
  TRY(check_file_key(key));
  auto [known, added] = found_.try_emplace(std::string(key));
  if (!added) return &known->second;
  if (key.empty()) {
    known->second = root_.native();
    return &known->second;
  }
  // No name holds a NUL, and the system would read the key only up to it.
  if (key.find('\0') != std::string_view::npos) return &known->second;
  if (lookup_ == Lookup::ExactFirst) {
    std::string exact = joined(root_.native(), key);
    struct stat info;
    if (::stat(exact.c_str(), &info) == 0) {
      known->second = std::move(exact);
      return &known->second;
    }
  }
  auto found = search(root_.native(), key);
  if (!found) {
    found_.erase(known);
    return fail(std::move(found).error());
  }
  known->second = std::move(*found);
  return &known->second;
}

// `rest` is the part of the key below `dir`. A name on disk may hold a
// backslash, which the key turned into "/", so a name can stand for more
// than one key component.
Result<std::optional<std::string>> KeyResolver::search(const std::string& dir, std::string_view rest) {
  std::string_view exact = rest.substr(0, rest.find('/'));
  if (lookup_ == Lookup::ExactFirst) {
    std::string candidate = joined(dir, exact);
    const fs::file_type type = TRY(type_of(candidate));
    auto found = follow(std::move(candidate), type, rest, exact.size());
    if (!found || *found) return found;
  }
  const Listing* names = TRY(listing(dir));
  if (lookup_ == Lookup::Listing) {
    if (auto at = names->by_name.find(std::string(exact)); at != names->by_name.end()) {
      const Name& entry = names->names[at->second];
      const fs::file_type type = TRY(type_of(dir, entry));
      auto found = follow(joined(dir, entry.name), type, rest, exact.size());
      if (!found || *found) return found;
    }
  }

  for (const Name& entry : names->names) {
    if (entry.name == exact || entry.key.empty() || !rest.starts_with(entry.key)) continue;
    if (entry.key.size() < rest.size() && rest[entry.key.size()] != '/') continue;
    const fs::file_type type = TRY(type_of(dir, entry));
    auto found = follow(joined(dir, entry.name), type, rest, entry.key.size());
    if (!found || *found) return found;
  }
  return std::nullopt;
}

// The candidate names the first `consumed` bytes of `rest`.
Result<std::optional<std::string>> KeyResolver::follow(std::string candidate, fs::file_type type,
                                                       std::string_view rest, size_t consumed) {
  if (type == fs::file_type::not_found) return std::nullopt;
  if (consumed == rest.size()) return std::optional<std::string>(std::move(candidate));
  if (type != fs::file_type::directory) return std::nullopt;
  return search(candidate, rest.substr(consumed + 1));
}

// The entry's type with links followed; not_found when it does not exist.
Result<fs::file_type> KeyResolver::type_of(const std::string& path) {
  auto cached = types_.find(path);
  if (cached != types_.end()) return cached->second;
  struct stat info;
  fs::file_type type = fs::file_type::not_found;
  if (::stat(path.c_str(), &info) == 0) {
    type = S_ISDIR(info.st_mode) ? fs::file_type::directory
           : S_ISREG(info.st_mode) ? fs::file_type::regular
                                   : fs::file_type::unknown;  // something exists there
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return fail(os_error_from_errno(errno).context(fmt::format("Failed to get metadata for {}", to_valid_utf8(path))));
  }
  types_.emplace(path, type);
  return type;
}

// The type the listing gave; only links and unknown types are asked for.
Result<fs::file_type> KeyResolver::type_of(const std::string& dir, const Name& entry) {
  switch (entry.type) {
    case DT_DIR:
      return fs::file_type::directory;
    case DT_REG:
      return fs::file_type::regular;
    case DT_LNK:
    case DT_UNKNOWN:
      return type_of(joined(dir, entry.name));
    default:
      return fs::file_type::unknown;  // something exists there
  }
}

Result<const KeyResolver::Listing*> KeyResolver::listing(const std::string& dir) {
  auto cached = listings_.find(dir);
  if (cached != listings_.end()) return &cached->second;

  auto failed = [&](int code) {
    return fail(os_error_from_errno(code).context(fmt::format("Failed to list {}", to_valid_utf8(dir))));
  };
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return failed(errno);
  Listing names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.by_name.emplace(name, names.names.size());
    names.names.push_back({std::string(name), normalize_path_key(name), entry->d_type});
  }
  const int error = errno;
  ::closedir(stream);
  if (error != 0) return failed(error);
  return &listings_.emplace(dir, std::move(names)).first->second;
}

Error path_not_under_root_error(const std::filesystem::path& path, const std::filesystem::path& root) {
  return Error(fmt::format("Path {} is not under root {}", quote_text(path.native()), quote_text(root.native())));
}

}  // namespace tavio
