#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "json/record.h"
#include "schema/chunk_manifest.h"
#include "schema/project_structure.h"

// The project-structure exchange and the chunk-manifest fetch.
namespace tavio::api {

// Body of PUT /api/sync/project-structure.
struct UpdateProjectStructureRequest {
  ProjectStructure structure;
  std::int64_t baseVersion = 0;  // 0: the service holds no document yet

  static constexpr std::string_view json_name = "UpdateProjectStructureRequest";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("structure", &UpdateProjectStructureRequest::structure),
        json::field("baseVersion", &UpdateProjectStructureRequest::baseVersion),
    };
  }
};

// `data` of GET and PUT /api/sync/project-structure. `version` is the
// service's version (0: it holds none), not the document's own.
struct ProjectStructureResponse {
  ProjectStructure structure;
  std::int64_t version = 0;
  std::int64_t updatedAt = 0;

  static constexpr std::string_view json_name = "ProjectStructureResponse";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("structure", &ProjectStructureResponse::structure),
        json::field("version", &ProjectStructureResponse::version),
        json::field("updatedAt", &ProjectStructureResponse::updatedAt),
    };
  }
};

struct ChunkManifestResponse {
  ChunkManifest manifest;

  static constexpr std::string_view json_name = "ChunkManifestResponse";
  static constexpr auto json_fields() { return std::tuple{json::field("manifest", &ChunkManifestResponse::manifest)}; }
};

}  // namespace tavio::api
