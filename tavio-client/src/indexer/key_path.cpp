#include "indexer/key_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// `dir / name` for a name without "/", as a string; "" is the root.
std::string joined(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty()) path += '/';
  path += name;
  return path;
}

// The system's name for a path below the root's descriptor.
const char* at(const std::string& relative) { return relative.empty() ? "." : relative.c_str(); }

}  // namespace

Result<std::optional<fs::path>> resolve_key_path(const fs::path& root, std::string_view key) {
  return KeyResolver(root).resolve(key);
}

Result<std::optional<fs::path>> KeyResolver::resolve(std::string_view key) {
  const Found* found = TRY(find(key));
  if (!found->exists) return std::nullopt;
  const std::string_view relative = found->spelling.empty() ? key : found->spelling;
  if (relative.empty()) return std::optional<fs::path>(root_);
  return std::optional<fs::path>(root_ / relative);
}

Result<bool> KeyResolver::exists(std::string_view key) {
  const Found* found = TRY(find(key));
  return found->exists;
}

// The exact spelling of the whole key is the first path the search would
// try, so when it exists a single look finds it. A failure to look is not
// remembered: it is asked again.
Result<const KeyResolver::Found*> KeyResolver::find(std::string_view key) {
  TRY(check_file_key(key));
  if (auto known = found_.find(key); known != found_.end()) return &known->second;
  std::string spelled(key);
  Found found;
  if (key.empty()) {
    found.exists = true;
  } else if (key.find('\0') != std::string_view::npos) {
    // No name holds a NUL, and the system would read the key only up to it.
  } else if (lookup_ == Lookup::ExactFirst &&
             ::faccessat(TRY(root_fd()), spelled.c_str(), F_OK, AT_EACCESS) == 0) {  // spares the metadata
    found.exists = true;
  } else if (auto on_disk = TRY(search("", key))) {
    found.exists = true;
    if (*on_disk != key) found.spelling = std::move(*on_disk);
  }
  return &found_.emplace(std::move(spelled), std::move(found)).first->second;
}

// Lookups go through a descriptor of the root, so that the system walks
// only the names below it.
Result<int> KeyResolver::root_fd() {
  if (root_fd_.valid()) return root_fd_.get();
  root_fd_ = UniqueFd(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd_.valid()) {
    return fail(os_error_from_errno(errno).context(fmt::format("Failed to open {}", to_valid_utf8(root_.native()))));
  }
  return root_fd_.get();
}

std::string KeyResolver::display(const std::string& relative) const {
  return to_valid_utf8(relative.empty() ? root_.native() : (root_ / relative).native());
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
  if (::fstatat(TRY(root_fd()), at(path), &info, 0) == 0) {
    type = S_ISDIR(info.st_mode) ? fs::file_type::directory
           : S_ISREG(info.st_mode) ? fs::file_type::regular
                                   : fs::file_type::unknown;  // something exists there
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return fail(os_error_from_errno(errno).context(fmt::format("Failed to get metadata for {}", display(path))));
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
    return fail(os_error_from_errno(code).context(fmt::format("Failed to list {}", display(dir))));
  };
  const int fd = ::openat(TRY(root_fd()), at(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  DIR* stream = ::fdopendir(fd);  // owns the descriptor from here on
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    return failed(error);
  }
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
