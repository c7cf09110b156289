#include "indexer/key_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

Result<void> check_upload_key(std::string_view key) {
  if (key.empty()) return fail(fmt::format("Invalid file key {}: empty", quote_text(key)));
  return check_file_key(key);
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

Result<std::optional<fs::path>> KeyResolver::resolve(std::string_view key) {
  const Found* found = TRY(find(key, true));
  if (!found->exists) return std::nullopt;
  const std::string_view relative = found->spelling.empty() ? key : found->spelling;
  if (relative.empty()) return std::optional<fs::path>(root_);
  return std::optional<fs::path>(root_ / relative);
}

Result<bool> KeyResolver::exists(std::string_view key) {
  TRY(check_file_key(key));
  // A folder already read answers for its exact names from what the pass
  // found there, without remembering each key on its own.
  if (lookup_ == Lookup::ExactFirst && !key.empty() && !found_.contains(key) && listed_exactly(key)) return true;
  const Found* found = TRY(find(key, false));
  return found->exists;
}

// The exact spelling of the whole key is the first path the search would
// try, so when it exists a single look shows that the key names something;
// which of its names comes first takes the search. A failure to look is not
// remembered: it is asked again.
Result<const KeyResolver::Found*> KeyResolver::find(std::string_view key, bool first) {
  TRY(check_file_key(key));
  auto known = found_.find(key);
  if (known != found_.end() && (!first || known->second.first || !known->second.exists)) return &known->second;
  std::string spelled(key);
  Found found{.exists = false, .spelling = {}, .first = first};
  if (key.empty()) {
    found.exists = true;
  } else if (key.find('\0') != std::string_view::npos) {
    // No name holds a NUL, and the system would read the key only up to it.
  } else if (!first && lookup_ == Lookup::ExactFirst && TRY(exact_exists(spelled))) {
    found.exists = true;
  } else if (auto on_disk = TRY(search("", key, first))) {
    found.exists = true;
    if (*on_disk != key) found.spelling = std::move(*on_disk);
  }
  return &found_.insert_or_assign(std::move(spelled), std::move(found)).first->second;
}

// Whether the exact spelling names something. A folder asked about for many
// names is read once and answers the rest from its listing, so a pass over
// every key of a large folder costs one listing instead of a look per key.
Result<bool> KeyResolver::exact_exists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view dir = slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
  const std::string_view name = std::string_view(path).substr(slash + 1);
  auto asked = exact_asks_.find(dir);
  if (asked == exact_asks_.end()) asked = exact_asks_.emplace(std::string(dir), 0).first;
  if (++asked->second == kListAfterAsks) (void)listing(asked->first);  // one that cannot be listed is asked name by name
  if (listed_exactly(path)) return true;
  // Links and unknown types are left to the system, which follows them.
  if (auto listed = listings_.find(dir); listed != listings_.end() && !listed->second.by_name.contains(name)) {
    return false;
  }
  return ::faccessat(TRY(root_fd()), path.c_str(), F_OK, AT_EACCESS) == 0;  // spares the metadata
}

bool KeyResolver::listed_exactly(std::string_view key) const {
  const std::size_t slash = key.rfind('/');
  auto listed = listings_.find(slash == std::string_view::npos ? std::string_view() : key.substr(0, slash));
  if (listed == listings_.end()) return false;
  const Listing& names = listed->second;
  auto at = names.by_name.find(key.substr(slash + 1));
  if (at == names.by_name.end()) return false;
  const unsigned char type = names.names[at->second].type;
  return type != DT_LNK && type != DT_UNKNOWN;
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

bool name_order_before(std::string_view a, std::string_view b) {
  // "/" ranks below every byte a name can hold, so whole components decide.
  const auto rank = [](char c) { return c == '/' ? 0u : static_cast<unsigned>(static_cast<unsigned char>(c)) + 1; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return rank(x) < rank(y); });
}

// A name on disk may hold a backslash, which the key turned into "/", so a
// name can stand for more than one key component. Where nothing of the key
// comes before `dir`, a name that begins with backslashes stands for what
// follows them, and one of backslashes only for nothing: a folder of that
// name is walked through; a link is not, as it could lead back to where it
// is without end.
std::vector<const KeyResolver::Name*> KeyResolver::candidates(const std::string& dir, const Listing& names,
                                                              std::string_view rest) const {
  std::vector<const Name*> found;
  if (dir.find_first_not_of("/\\") == std::string::npos) {
    for (size_t i : names.leading) {
      const Name& entry = names.names[i];
      const std::string_view key = entry.key();
      const bool spells_start = rest.starts_with(key) && (rest.size() == key.size() || rest[key.size()] == '/');
      if (key.empty() ? entry.type == DT_DIR : spells_start) found.push_back(&entry);
    }
  }
  if (auto at = names.by_name.find(rest.substr(0, rest.find('/'))); at != names.by_name.end()) {
    found.push_back(&names.names[at->second]);
  }
  // Each folded key that ends where a component of `rest` ends.
  for (size_t end = rest.find('/');; end = rest.find('/', end + 1)) {
    const std::string_view prefix = rest.substr(0, end);
    if (auto at = names.by_key.find(prefix); at != names.by_key.end()) {
      for (size_t i = at->second; i != kNoTwin; i = names.names[i].next_twin) {
        if (std::ranges::find(found, &names.names[i]) == found.end()) found.push_back(&names.names[i]);
      }
    }
    if (end == std::string_view::npos) break;
  }
  std::ranges::sort(found, [](const Name* a, const Name* b) { return a->name < b->name; });
  return found;
}

// `rest` is the part of the key below `dir`. With `first`, the names that
// share the key are tried in name order, so the first that leads to it wins;
// otherwise the exact spelling is tried before the folder is listed.
Result<std::optional<std::string>> KeyResolver::search(const std::string& dir, std::string_view rest, bool first) {
  const std::string_view exact = rest.substr(0, rest.find('/'));
  const bool exact_first = lookup_ == Lookup::ExactFirst;
  auto try_exact = [&]() -> Result<std::optional<std::string>> {
    std::string candidate = joined(dir, exact);
    const fs::file_type type = TRY(type_of(candidate));
    return follow(std::move(candidate), type, rest, exact.size(), first);
  };
  if (exact_first && !first) {
    auto found = try_exact();
    if (!found || *found) return found;
  }
  auto names = listing(dir);
  if (!names) {
    // What the system still reaches by its exact name is found without one.
    if (exact_first && first) {
      auto found = try_exact();
      if (!found || *found) return found;
    }
    return fail(std::move(names).error());
  }
  for (const Name* entry : candidates(dir, **names, rest)) {
    if (exact_first && !first && entry->name == exact) continue;  // tried above
    const fs::file_type type = TRY(type_of(dir, *entry));
    const size_t consumed = entry->name == exact ? exact.size() : entry->key().size();
    auto found = follow(joined(dir, entry->name), type, rest, consumed, first);
    if (!found || *found) return found;
  }
  return std::nullopt;
}

// The candidate names the first `consumed` bytes of `rest`.
Result<std::optional<std::string>> KeyResolver::follow(std::string candidate, fs::file_type type,
                                                       std::string_view rest, size_t consumed, bool first) {
  if (type == fs::file_type::not_found) return std::nullopt;
  if (consumed == rest.size()) return std::optional<std::string>(std::move(candidate));
  if (type != fs::file_type::directory) return std::nullopt;
  // A folder whose name adds nothing to the key holds all of `rest`.
  return search(candidate, consumed == 0 ? rest : rest.substr(consumed + 1), first);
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
  std::vector<Name> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Lower-case ASCII without a backslash is a key as it stands.
    const bool is_own_key = std::ranges::none_of(name, [](char c) {
      return c == '\\' || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
    });
    names.push_back({.name = std::string(name),
                     .folded = is_own_key ? std::string() : normalize_path_key(name),
                     .type = entry->d_type,
                     .is_own_key = is_own_key});
  }
  const int error = errno;
  ::closedir(stream);
  if (error != 0) return failed(error);
  // Indexed where it is kept, once its names no longer move.
  Listing& listed =
      listings_.emplace(dir, Listing{.names = std::move(names), .by_name = {}, .by_key = {}, .leading = {}})
          .first->second;
  listed.by_name.reserve(listed.names.size());
  for (std::size_t i = 0; i < listed.names.size(); ++i) {
    Name& entry = listed.names[i];
    listed.by_name.emplace(entry.name, i);
    if (entry.name.starts_with('\\')) {
      listed.leading.push_back(i);
      continue;
    }
    if (entry.is_own_key || entry.folded.empty()) continue;
    auto [first, added] = listed.by_key.try_emplace(entry.folded, i);
    if (!added) {
      entry.next_twin = first->second;
      first->second = i;
    }
  }
  return &listed;
}

Error path_not_under_root_error(const std::filesystem::path& path, const std::filesystem::path& root) {
  return Error(fmt::format("Path {} is not under root {}", quote_text(path.native()), quote_text(root.native())));
}

}  // namespace tavio
