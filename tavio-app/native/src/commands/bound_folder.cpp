/*
 * Reads and replaces files under one folder and turns away paths that lead outside it. A path is
 * judged twice: std::filesystem works out where it leads and `names_below` compares that with the
 * canonical folder, then the plain names are walked again from `fd_` with O_NOFOLLOW. A read
 * passes through `resolve` and `read`. A write passes through `prepare_write`, which yields an
 * open folder and a name for `replace`. Failures are built by the `refuse` helpers and carry a
 * `LocalFileError`.
 */
#include "commands/bound_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/file_io.h"
#include "text/utf8.h"

namespace tavio::app {
namespace {

namespace fs = std::filesystem;
using Kind = LocalFileError::Kind;

std::unexpected<Error> refuse(Kind kind, std::string detail = {}) {
  LocalFileError error{kind, std::move(detail)};
  // Taken before `error` is moved into the payload; afterwards its detail could no longer be
  // relied on.
  std::string text = error.text();
  return fail(Error::with_payload(std::move(text), std::move(error)));
}
std::unexpected<Error> refuse_errno(Kind kind, int errnum) {
  return refuse(kind, os_error_from_errno(errnum).message());
}
std::unexpected<Error> refuse_code(Kind kind, std::error_code code) {
  return refuse(kind, os_error(code).message());
}

// A path object keeps an embedded NUL while a system call stops reading at it, so the name tested
// and the name opened could differ.
bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Asked after a failed open, to tell a link from other causes. It may overwrite errno, so callers
// save the number they mean to report first.
bool is_link_at(int folder, const std::string& name) {
  struct stat info {};
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

std::string LocalFileError::text() const {
  switch (kind) {
    case Kind::FolderUnresolvable: return "Failed to canonicalize folder: " + detail;
    case Kind::InvalidPath: return "Invalid file path";
    case Kind::NotFound: return "File not found: " + detail;
    case Kind::Traversal: return "Path traversal not allowed";
    case Kind::ReadFailed: return "Failed to read file: " + detail;
    case Kind::ParentUnresolvable: return "Failed to canonicalize parent: " + detail;
    case Kind::CreateFailed: return "Failed to create directories: " + detail;
    case Kind::WriteFailed: return "Failed to write file: " + detail;
  }
  return detail;
}

Result<BoundFolder> BoundFolder::open(const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  if (ec) return refuse_code(Kind::FolderUnresolvable, ec);
  // Walks by name start from this descriptor, so renaming the folder later does not redirect them.
  UniqueFd fd(::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return refuse_errno(Kind::FolderUnresolvable, errno);
  return BoundFolder(std::move(canonical), std::move(fd));
}

std::optional<std::vector<std::string>> BoundFolder::names_below(const fs::path& canonical) const {
  auto inside = canonical.begin();
  // Compared by component, not by character: with /srv/site bound, /srv/site/docs/a.md gives
  // {"docs", "a.md"}, /srv/site gives an empty list, and /srv/site2 is outside although its text
  // begins the same.
  for (const fs::path& component : canonical_) {
    if (inside == canonical.end() || *inside != component) return std::nullopt;
    ++inside;
  }
  std::vector<std::string> names;
  for (; inside != canonical.end(); ++inside) {
    if (!inside->empty()) names.push_back(inside->string());
  }
  return names;
}

Result<UniqueFd> BoundFolder::open_folder(const std::vector<std::string>& names, Kind failure) const {
  // A fresh descriptor for the same folder, so the caller owns the result while `fd_` stays open
  // for later calls.
  UniqueFd current(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) return refuse_errno(failure, errno);
  for (const std::string& name : names) {
    UniqueFd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      const int errnum = errno;
      if (is_link_at(current.get(), name)) return refuse(Kind::Traversal);
      return refuse_errno(failure, errnum);
    }
    current = std::move(next);
  }
  return current;
}

Result<ConfinedFile> BoundFolder::resolve(std::string_view requested) const {
  if (holds_nul(requested)) return refuse(Kind::InvalidPath);
  // An absolute request replaces `canonical_` in this join, and ".." may climb out of it;
  // `names_below` decides on the resolved result in both cases.
  const fs::path target = canonical_ / fs::path(std::string(requested));
  std::error_code ec;
  const fs::path resolved = fs::canonical(target, ec);
  if (ec) {
    // A dangling link may name a place anywhere.
    std::error_code ignored;
    // Looks at the last component without following it, so a link whose target is missing is told
    // from a name that is missing.
    if (fs::is_symlink(fs::symlink_status(target, ignored))) return refuse(Kind::Traversal);
    return refuse_code(Kind::NotFound, ec);
  }
  auto names = names_below(resolved);
  if (!names) return refuse(Kind::Traversal);
  return ConfinedFile{std::move(*names)};
}

Result<std::string> BoundFolder::read(const ConfinedFile& file) const {
  std::optional<UniqueFd> opened;
  if (file.names.empty()) {
    opened.emplace(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } else {
    // All names but the last are folders; the last is opened separately because it must not be
    // required to be a directory.
    const UniqueFd folder = TRY(open_folder({file.names.begin(), file.names.end() - 1}, Kind::ReadFailed));
    const std::string& name = file.names.back();
    // O_NONBLOCK: a FIFO must not hold the open; the type test refuses it.
    opened.emplace(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened->valid() && errno == ELOOP) return refuse(Kind::Traversal);
  }
  if (!opened->valid()) return refuse_errno(Kind::ReadFailed, errno);
  auto content = read_open_regular_file(opened->get(), kLocalSourceLimit);
  if (!content) return refuse(Kind::ReadFailed, content.error().message());
  if (!is_valid_utf8(*content)) return refuse(Kind::ReadFailed, "stream did not contain valid UTF-8");
  return std::move(*content);
}

Result<std::string> BoundFolder::read_text(std::string_view requested) const {
  const ConfinedFile file = TRY(resolve(requested));
  return read(file);
}

Result<WriteTarget> BoundFolder::prepare_write(std::string_view requested) const {
  if (holds_nul(requested)) return refuse(Kind::InvalidPath);
  std::vector<fs::path> parts;
  // For docs/new/a.md in /srv/site the parts are "/", "srv", "site", "docs", "new", "a.md".
  // Dropping "." and empty parts makes "a/" name the same entry as "a".
  for (const fs::path& part : canonical_ / fs::path(std::string(requested))) {
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  // An empty request passes this test but is refused below: its last part is the bound folder's
  // own name, so its parent lies outside.
  if (parts.size() <= 1) return refuse(Kind::InvalidPath);  // a root alone has no parent
  std::string name = parts.back().string();
  parts.pop_back();
  auto prefix = [&](std::size_t count) {
    fs::path joined;
    for (std::size_t i = 0; i < count; ++i) joined /= parts[i];
    return joined;
  };

  // Finds the longest leading run of parts that is a directory, stopping at the root. If docs
  // exists and docs/new does not, `existing` drops from 5 to 4 and "new" is left to create.
  std::size_t existing = parts.size();
  std::error_code ec;
  while (existing > 1 && !fs::is_directory(prefix(existing), ec)) --existing;
  const fs::path ancestor = fs::canonical(prefix(existing), ec);
  if (ec) return refuse_code(Kind::ParentUnresolvable, ec);
  auto ancestor_names = names_below(ancestor);
  if (!ancestor_names) return refuse(Kind::Traversal);
  // In the existing part ".." has been resolved by `canonical`; among missing names it would climb
  // out of the folder being filled. Tested before the first mkdirat, so such a request creates
  // nothing.
  for (std::size_t i = existing; i < parts.size(); ++i) {
    if (parts[i] == "..") return refuse(Kind::Traversal);
  }
  if (name == "..") return refuse(Kind::Traversal);

  UniqueFd folder = TRY(open_folder(*ancestor_names, Kind::ParentUnresolvable));
  for (std::size_t i = existing; i < parts.size(); ++i) {
    const std::string missing = parts[i].string();
    // EEXIST is accepted because another process may have made the folder, or a file or link may
    // hold the name; the open that follows tells these apart.
    if (::mkdirat(folder.get(), missing.c_str(), 0777) != 0 && errno != EEXIST) {
      return refuse_errno(Kind::CreateFailed, errno);
    }
    UniqueFd next(::openat(folder.get(), missing.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      const int errnum = errno;
      if (is_link_at(folder.get(), missing)) return refuse(Kind::Traversal);
      // A plain file in the way fails the open with ENOTDIR, but is reported as the name being
      // taken.
      return refuse_errno(Kind::CreateFailed, errnum == ENOTDIR ? EEXIST : errnum);
    }
    folder = std::move(next);
  }

  // Resolved again now that the folders exist, since `settle_entry` needs the real parent path to
  // follow a final link.
  const fs::path parent = fs::canonical(prefix(parts.size()), ec);
  if (ec) return refuse_code(Kind::ParentUnresolvable, ec);
  if (!names_below(parent)) return refuse(Kind::Traversal);
  return settle_entry(std::move(folder), parent, std::move(name));
}

Result<WriteTarget> BoundFolder::settle_entry(UniqueFd folder, const fs::path& parent, std::string name) const {
  struct stat info {};
  if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return refuse_errno(Kind::WriteFailed, errno);
    return WriteTarget{std::move(folder), std::move(name), std::nullopt};
  }
  if (S_ISLNK(info.st_mode)) {
    // Written through as the file it names, once that is known to lie
    // inside; a dangling link is refused like one that leads out.
    std::error_code ec;
    const fs::path resolved = fs::canonical(parent / name, ec);
    auto names = ec ? std::nullopt : names_below(resolved);
    if (!names) return refuse(Kind::Traversal);
    // An empty list means the link leads to the bound folder itself.
    if (names->empty()) return refuse_errno(Kind::WriteFailed, EISDIR);
    name = std::move(names->back());
    names->pop_back();
    folder = TRY(open_folder(*names, Kind::WriteFailed));
    // `info` still describes the link, so the type and mode are read anew from the file it leads
    // to. A resolved path holds no links; finding one here means the entry changed in between.
    if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return refuse_errno(Kind::WriteFailed, errno);
    }
    if (S_ISLNK(info.st_mode)) return refuse(Kind::Traversal);
  }
  if (S_ISDIR(info.st_mode)) return refuse_errno(Kind::WriteFailed, EISDIR);
  if (!S_ISREG(info.st_mode)) return refuse(Kind::WriteFailed, "Not a regular file");
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
  // 0644.
  return WriteTarget{std::move(folder), std::move(name), info.st_mode & 07777};
}

Result<void> BoundFolder::replace(const WriteTarget& target, std::string_view content) {
  if (auto written = write_file_atomically_at(target.folder.get(), target.name, content, target.mode); !written) {
    return refuse(Kind::WriteFailed, written.error().message());
  }
  return {};
}

}  // namespace tavio::app
