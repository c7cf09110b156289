#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.h"

// Answers of the build request, publishing and the four bulk deletions.
namespace tavio::api {

struct ArchitectTriggerResponse {
  std::string job_id;

  static constexpr std::string_view json_name = "ArchitectTriggerResponse";
  static constexpr auto json_fields() { return std::tuple{json::field("job_id", &ArchitectTriggerResponse::job_id)}; }
};

struct PublishResponse {
  std::string published_at;  // the service's own notation, never parsed
  std::int64_t files_published = 0;
  std::int64_t files_deleted = 0;
  std::optional<std::string> build_id;
  std::optional<std::string> built_at;

  static constexpr std::string_view json_name = "PublishResponse";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("published_at", &PublishResponse::published_at),
        json::field("files_published", &PublishResponse::files_published),
        json::field("files_deleted", &PublishResponse::files_deleted),
        json::field("build_id", &PublishResponse::build_id).defaulted(),
        json::field("built_at", &PublishResponse::built_at).defaulted(),
    };
  }
};

// The answer of a bulk deletion (components, craft pages, site pages,
// baseline). The single-file deletion has its own file::DeleteResponse.
namespace bulk {
struct DeleteResponse {
  std::uint64_t deleted = 0;

  static constexpr std::string_view json_name = "DeleteResponse";
  static constexpr auto json_fields() { return std::tuple{json::field("deleted", &DeleteResponse::deleted)}; }
};
}  // namespace bulk

}  // namespace tavio::api
