#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/unique_fd.h"

namespace tavio {

// File keys are lower case, while the file system is case-sensitive: the way
// back from a key to the file on disk compares normalised names component by
// component. Where several names on disk have the key ("Page.md" and
// "page.md", "back\\slash.md" and "back/slash.md"), the one that comes first
// in name order (name_order_before) is the key's file. A key drops the
// backslashes its path begins with: "\\lead.md" and the file in a folder
// named "\\" at the top ("\\/inside.md") have the keys "lead.md" and
// "inside.md".
//
// KeyResolver::resolve gives the existing path (file or folder, links
// followed) under the root whose key is `key`; none when nothing matches. An
// absolute key, or one with an empty, "." or ".." component, is an error, as
// is a folder on the way that cannot be listed: callers must not take that
// for a missing file.

// Whether the relative path `a` ("/"-separated, as on disk) comes before `b`:
// component by component, each compared byte by byte.
bool name_order_before(std::string_view a, std::string_view b);

// Fails for a key that can never name a file under a root: an absolute one,
// or one with an empty, "." or ".." component. The empty key names the root.
Result<void> check_file_key(std::string_view key);

// Fails for a key that no file can be uploaded under: the empty one, which
// names the root, and each that check_file_key refuses.
Result<void> check_upload_key(std::string_view key);

// "Path {path} is not under root {root}", both quoted.
Error path_not_under_root_error(const std::filesystem::path& path, const std::filesystem::path& root);

// One resolver serves one pass (a scan, a seeding, the orphan cleanup and
// uploads of a sync, the handling of one watch batch): it remembers each key
// it has looked up and each folder it has read, so that a pass reads a
// folder at most once however many of its files it asks for. What it
// remembers is what the disk held during the pass; a later pass makes a
// resolver of its own.
class KeyResolver {
 public:
  enum class Lookup {
    // Asks for the exact spelling of the whole key first, one look, which
    // settles exists(); lists a folder only to find a name that differs in
    // case, or for resolve() the first of the names that share the key
    // (the exact one where a folder cannot be listed). The cheaper where
    // folders hold a few files each, as a site's do.
    ExactFirst,
    // Reads each folder once and finds every name in that listing: for a
    // pass over most keys of folders that hold many files.
    Listing,
  };

  explicit KeyResolver(std::filesystem::path root, Lookup lookup = Lookup::ExactFirst)
      : root_(std::move(root)), lookup_(lookup) {}

  Result<std::optional<std::filesystem::path>> resolve(std::string_view key);
  // Whether resolve finds something, without building its path.
  Result<bool> exists(std::string_view key);

 private:
  static constexpr std::size_t kNoTwin = static_cast<std::size_t>(-1);
  struct Name {
    std::string name;
    // The name normalised as a key, where that is not the name itself: most
    // names of a site are lower-case ASCII already, and are not copied.
    std::string folded;
    unsigned char type;  // the folder's DT_ value; links and unknowns are asked for
    bool is_own_key;
    std::size_t next_twin = kNoTwin;  // the next folded name of the folder with this key
    std::string_view key() const { return is_own_key ? std::string_view(name) : std::string_view(folded); }
  };
  // A folder of many names costs one allocation for each and a few in all:
  // the tables look up views of the names they index.
  struct Listing {
    std::vector<Name> names;  // in the folder's order; never grows once indexed
    std::unordered_map<std::string_view, std::size_t> by_name;
    // The first of each non-empty key among the folded names; a name that is
    // its own key is found by_name.
    std::unordered_map<std::string_view, std::size_t> by_key;
    // Names that begin with a backslash: they stand for part of a key only
    // where nothing comes before them, as their key drops it there.
    std::vector<std::size_t> leading;
  };

  struct Found {
    bool exists = false;
    std::string spelling;  // the path on disk, when it differs from the key
    bool first = false;    // the spelling is the first in name order
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  // What the key names, as remembered; looked up the first time, and again
  // for the first spelling when `first` is asked and not known yet.
  Result<const Found*> find(std::string_view key, bool first);
  Result<int> root_fd();
  Result<bool> exact_exists(const std::string& path);
  // Whether the listing of the key's folder, if read, holds its exact
  // spelling as a file or folder.
  bool listed_exactly(std::string_view key) const;
  std::string display(const std::string& relative) const;
  // Folders and candidates are native strings relative to the root ("" is
  // the root): the walk down to each key would otherwise build and split a
  // path object per step.
  Result<std::optional<std::string>> search(const std::string& dir, std::string_view rest, bool first);
  // The names of `dir` that may stand for the start of `rest`, in name order.
  std::vector<const Name*> candidates(const std::string& dir, const Listing& names, std::string_view rest) const;
  Result<std::optional<std::string>> follow(std::string candidate, std::filesystem::file_type type,
                                            std::string_view rest, size_t consumed, bool first);
  Result<const Listing*> listing(const std::string& dir);
  Result<std::filesystem::file_type> type_of(const std::string& path);
  Result<std::filesystem::file_type> type_of(const std::string& dir, const Name& entry);

  std::filesystem::path root_;
  Lookup lookup_;
  UniqueFd root_fd_;  // opened at the first lookup
  std::unordered_map<std::string, Found, KeyHash, std::equal_to<>> found_;  // by key
  std::unordered_map<std::string, Listing, KeyHash, std::equal_to<>> listings_;  // by folder
  std::unordered_map<std::string, std::filesystem::file_type> types_;
  static constexpr unsigned kListAfterAsks = 4;
  std::unordered_map<std::string, unsigned, KeyHash, std::equal_to<>> exact_asks_;  // by folder, as spelled
};

}  // namespace tavio
