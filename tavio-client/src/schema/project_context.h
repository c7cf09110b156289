#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "json/record.h"
#include "schema/ignore_set.h"
#include "schema/project_structure.h"

// The project context a build request carries: one node per folder of the
// bound folder, read from disk at the moment of the call.
namespace tavio {

struct ProjectContextNode {
  std::string path;                // "/" for the bound folder, "/a/b" below it
  std::vector<std::string> files;  // bare names in listing order, at most 100
  std::optional<std::string> prompt;
  std::unordered_map<std::string, ProjectContextNode> children;  // by bare name
  std::optional<std::uint64_t> file_count;                       // only when the list was cut

  static constexpr std::string_view json_name = "ProjectContextNode";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("path", &ProjectContextNode::path),
        json::field("files", &ProjectContextNode::files),
        json::field("prompt", &ProjectContextNode::prompt).omit_when_none(),
        json::field("children", &ProjectContextNode::children),
        json::field("file_count", &ProjectContextNode::file_count).omit_when_none(),
    };
  }

  friend bool operator==(const ProjectContextNode&, const ProjectContextNode&) = default;
};

struct BuildRequest {
  std::string user_id;
  ProjectContextNode root;

  static constexpr std::string_view json_name = "BuildRequest";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("user_id", &BuildRequest::user_id),
        json::field("root", &BuildRequest::root),
    };
  }

  friend bool operator==(const BuildRequest&, const BuildRequest&) = default;
};

inline constexpr size_t kMaxListedFiles = 100;

// With a document its ignore rules leave paths out and its folder
// instructions become prompts; without one (nullptr) only dot names are left
// out and prompts come from `_page.txt` files. Any failure ends the build.
Result<BuildRequest> build_project_context(const std::filesystem::path& root, std::string_view user_id,
                                           const ProjectStructure* structure);

Result<BuildRequest> build_default_project_context(const std::filesystem::path& root, std::string_view user_id);

Result<ProjectContextNode> build_context_node(const std::filesystem::path& dir, std::string_view node_path,
                                              const ProjectStructure* structure, const IgnoreSet* ignore);

}  // namespace tavio
