#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/reply.h"
#include "json/record.h"
#include "schema/project_structure.h"

// The records that commands answer with, as the page receives them: every
// key in the order below, an absent value as null. The service's answer
// records that commands pass on (api::PublishResponse, ...) are written by
// their own field tables, which follow the same rule.
namespace tavio::app {

// The signed-in account.
struct UserInfo {
  std::string email;
  std::optional<std::string> user_id;

  static constexpr std::string_view json_name = "UserInfo";
  static constexpr auto json_fields() {
    return std::tuple{json::field("email", &UserInfo::email), json::field("user_id", &UserInfo::user_id)};
  }
};

struct SyncStatus {
  bool is_syncing = false;
  bool is_watching = false;
  std::uint32_t pending_files = 0;
  std::uint32_t synced_files = 0;
  std::optional<std::int64_t> last_sync;  // Unix seconds
  std::optional<std::string> folder_path;
  // Why remote deletions are held back (the folder proves nothing, or one
  // change would delete most of the site); null when none is.
  std::optional<std::string> deletion_held;
  // The keys of the files held, for the owner to confirm
  // (confirm_held_deletions).
  std::vector<std::string> held_deletions;

  static constexpr std::string_view json_name = "SyncStatus";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("is_syncing", &SyncStatus::is_syncing),
        json::field("is_watching", &SyncStatus::is_watching),
        json::field("pending_files", &SyncStatus::pending_files),
        json::field("synced_files", &SyncStatus::synced_files),
        json::field("last_sync", &SyncStatus::last_sync),
        json::field("folder_path", &SyncStatus::folder_path),
        json::field("deletion_held", &SyncStatus::deletion_held),
        json::field("held_deletions", &SyncStatus::held_deletions),
    };
  }
};

// One synced file of the local index.
struct LocalManifestEntry {
  std::string path;
  std::int64_t size = 0;
  std::optional<std::string> hash;
  std::optional<std::int64_t> uploaded_at;  // Unix seconds
  std::string status;

  static constexpr std::string_view json_name = "LocalManifestEntry";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("path", &LocalManifestEntry::path),
        json::field("size", &LocalManifestEntry::size),
        json::field("hash", &LocalManifestEntry::hash),
        json::field("uploaded_at", &LocalManifestEntry::uploaded_at),
        json::field("status", &LocalManifestEntry::status),
    };
  }
};

// One component or page file of the site.
struct RemoteFileInfo {
  std::string path;
  std::int64_t size = 0;
  std::optional<std::int64_t> modified_at;

  static constexpr std::string_view json_name = "RemoteFileInfo";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("path", &RemoteFileInfo::path),
        json::field("size", &RemoteFileInfo::size),
        json::field("modified_at", &RemoteFileInfo::modified_at),
    };
  }
};

// The outcome of applying page edits to the local sources.
struct ReverseMapApplyResult {
  bool success = false;
  std::vector<std::string> files_updated;
  std::vector<std::string> errors;

  static constexpr std::string_view json_name = "ReverseMapApplyResult";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("success", &ReverseMapApplyResult::success),
        json::field("filesUpdated", &ReverseMapApplyResult::files_updated),
        json::field("errors", &ReverseMapApplyResult::errors),
    };
  }
};

// What a forced rebuild removed on the server, and the build it started.
struct ForceRebuildResult {
  std::uint64_t deleted_craft_pages = 0;
  std::uint64_t deleted_site_pages = 0;
  std::uint64_t deleted_components = 0;
  std::uint64_t deleted_baseline = 0;
  std::string job_id;

  static constexpr std::string_view json_name = "ForceRebuildResult";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("deleted_craft_pages", &ForceRebuildResult::deleted_craft_pages),
        json::field("deleted_site_pages", &ForceRebuildResult::deleted_site_pages),
        json::field("deleted_components", &ForceRebuildResult::deleted_components),
        json::field("deleted_baseline", &ForceRebuildResult::deleted_baseline),
        json::field("job_id", &ForceRebuildResult::job_id),
    };
  }
};

// The stored document leaves absent values out; the page gets them as null.
template <>
struct ReplyForm<ProjectStructure> {
  static void write(json::Writer& w, const ProjectStructure& structure);
};

}  // namespace tavio::app
