/*
 * Turns a folder on disk into the tree of nodes that a build request carries. The ignore rules are
 * compiled first, then a depth-first walk lists each folder, drops ignored entries, collects file
 * names and recurses into subfolders. A folder's prompt comes from the document if it has one,
 * otherwise from a `_page.txt` found while listing. The walk keeps a stack of the folders it is
 * inside, which stops links from leading it in circles. Errors pass up unchanged through every
 * level, so there is either a full tree or none.
 */
#include "schema/project_context.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "base/file_io.h"
#include "base/file_limits.h"
#include "base/folder_id.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "base/os_error.h"
#include "text/quote.h"

namespace tavio {
namespace {

constexpr std::string_view kLegacyPromptFile = "_page.txt";

// White space in the Unicode sense removed at both ends of valid UTF-8.
std::string_view trim_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  // U8_NEXT works with int32_t offsets, so the text has to be shorter than 2 GiB.
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (!u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    // Finds the start of the last character. For a trailing U+3000 (E3 80 80) it steps from the
    // third byte back to E3, decodes from there, and drops all three bytes at once.
    int32_t previous = end - 1;
    while (previous > begin && (s[previous] & 0xC0) == 0x80) --previous;  // back over continuation bytes
    int32_t next = previous;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (!u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

// A file that vanished since the listing reads as empty. Failures here and
// of a listing carry the system's own text, nothing added: the build command
// shows it as it comes.
Result<std::string> read_prompt_file(const std::filesystem::path& file) {
  auto text = TRY(read_text_file(file, kSourceFileLimit));
  return std::move(text).value_or("");
}

// Links are followed, so a link back to a folder that is still being listed
// would make the walk endless (and the tree unbounded); such a link is
// skipped like an entry whose type cannot be read.
class ContextWalk {
 public:
  ContextWalk(const ProjectStructure* structure, const IgnoreSet* ignore) : structure_(structure), ignore_(ignore) {}

  // The result is held until the folder is popped, so open_ is restored even when list() returns
  // early with an error.
  Result<ProjectContextNode> walk(const std::filesystem::path& dir, std::string_view node_path) {
    std::optional<FolderId> id = folder_id(dir);
    if (id) open_.push_back(*id);
    auto result = list(dir, node_path);
    if (id) open_.pop_back();
    return result;
  }

 private:
  bool is_open(const std::filesystem::path& dir) const {
    std::optional<FolderId> id = folder_id(dir);
    return id && std::find(open_.begin(), open_.end(), *id) != open_.end();
  }

  Result<ProjectContextNode> list(const std::filesystem::path& dir, std::string_view node_path) {
    ProjectContextNode node;
    node.path = std::string(node_path);
    if (structure_ != nullptr) {
      // Looked up before the listing starts, because a prompt set here keeps `_page.txt` from
      // being read below.
      node.prompt = structure_->folder_instructions(node_path);
      if (node.prompt) log::debug(kSchemaLog, "Using structure instructions for {}: {}", node_path, *node.prompt);
    }

    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    // A failed open or increment leaves its error in ec and ends the loop; the check after the
    // loop then fails the build instead of returning a partial listing.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::filesystem::directory_entry& entry = *it;
      // The cleaned name serves the tree, the ignore rules and the log; disk access keeps using
      // entry.path() with the original bytes.
      std::string name = to_valid_utf8(entry.path().filename().native());
      if (name.starts_with('.')) continue;

      // The root needs its own case, or its children would become "//docs" instead of "/docs".
      std::string child_path = node_path == "/" ? "/" + name : fmt::format("{}/{}", node_path, name);
      // Tested before the type is known, so a matching folder is dropped with all its contents and
      // never opened.
      if (ignore_ != nullptr && is_ignored(*ignore_, child_path)) {
        log::debug(kSchemaLog, "Ignoring {} (matched ignore pattern)", child_path);
        continue;
      }

      // Kept apart from ec, so one unreadable entry is skipped without ending the loop or failing
      // the build.
      std::error_code status_ec;
      const std::filesystem::file_type type = entry.status(status_ec).type();  // follows links
      if (status_ec) continue;
      if (type == std::filesystem::file_type::directory) {
        // Compared only with the folders above, so a folder reached by two separate routes is
        // listed under both.
        if (is_open(entry.path())) continue;
        auto child = TRY(walk(entry.path(), child_path));
        node.children.insert_or_assign(name, std::move(child));
      } else if (type == std::filesystem::file_type::regular) {
        if (name != kLegacyPromptFile) {
          node.files.push_back(std::move(name));
        } else if (!node.prompt) {
          // Instructions that are present but empty also count as a prompt, so the file is not
          // opened for them. Either way it never appears among the files.
          auto text = TRY(read_prompt_file(entry.path()));
          std::string_view trimmed = trim_white_space(text);
          if (!trimmed.empty()) node.prompt = std::string(trimmed);
          log::debug(kSchemaLog, "Found legacy _page.txt at {}: {}", node.path, node.prompt.value_or("(none)"));
        }
      }
    }
    if (ec) return fail(os_error(ec));

    if (node.files.size() > kMaxListedFiles) {
      // The total has to be taken before the cut: 101 files give file_count 101 and 100 names,
      // while exactly 100 leave it absent.
      node.file_count = node.files.size();
      node.files.resize(kMaxListedFiles);
      log::debug(kSchemaLog, "Truncated file list at {} to {} files (total: {})", node.path, kMaxListedFiles,
                 *node.file_count);
    }
    return node;
  }

  const ProjectStructure* structure_;
  const IgnoreSet* ignore_;
  std::vector<FolderId> open_;  // the folders from the root down to the one being listed
};

}  // namespace

Result<BuildRequest> build_project_context(const std::filesystem::path& root, std::string_view user_id,
                                           const ProjectStructure* structure) {
  log::info(kSchemaLog, "Building project context for {}", quote_text(root.native()));
  // Has to outlive the walk, which holds only a pointer to it; without a document it stays empty
  // and the walk gets nullptr.
  std::optional<IgnoreSet> ignore;
  if (structure != nullptr) {
    // Compiled before the disk is touched, so a bad pattern is reported even when the root does
    // not exist.
    auto set = TRY(build_ignore_set(structure->ignorePatterns, structure->files));
    ignore = std::move(set);
  }
  auto node = TRY(build_context_node(root, "/", structure, ignore ? &*ignore : nullptr));
  return BuildRequest{std::string(user_id), std::move(node)};
}

Result<BuildRequest> build_default_project_context(const std::filesystem::path& root, std::string_view user_id) {
  return build_project_context(root, user_id, nullptr);
}

Result<ProjectContextNode> build_context_node(const std::filesystem::path& dir, std::string_view node_path,
                                              const ProjectStructure* structure, const IgnoreSet* ignore) {
  return ContextWalk(structure, ignore).walk(dir, node_path);
}

}  // namespace tavio
