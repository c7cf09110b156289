#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/writer.h"

// The records that commands answer with, as the page receives them. Each is
// written with every key, in the order below, an absent value as null.
namespace tavio::app {

// The signed-in account.
struct UserInfo {
  std::string email;
  std::optional<std::string> user_id;
};

struct SyncStatus {
  bool is_syncing = false;
  bool is_watching = false;
  std::uint32_t pending_files = 0;
  std::uint32_t synced_files = 0;
  std::optional<std::int64_t> last_sync;  // Unix seconds
  std::optional<std::string> folder_path;
};

// One synced file of the local index.
struct LocalManifestEntry {
  std::string path;
  std::int64_t size = 0;
  std::optional<std::string> hash;
  std::optional<std::int64_t> uploaded_at;  // Unix seconds
  std::string status;
};

// The outcome of applying page edits to the local sources.
struct ReverseMapApplyResult {
  bool success = false;
  std::vector<std::string> files_updated;
  std::vector<std::string> errors;
};

// What a forced rebuild removed on the server, and the build it started.
struct ForceRebuildResult {
  std::uint64_t deleted_craft_pages = 0;
  std::uint64_t deleted_site_pages = 0;
  std::uint64_t deleted_components = 0;
  std::uint64_t deleted_baseline = 0;
  std::string job_id;
};

void write_json(json::Writer& w, const UserInfo& value);
void write_json(json::Writer& w, const SyncStatus& value);
void write_json(json::Writer& w, const LocalManifestEntry& value);
void write_json(json::Writer& w, const ReverseMapApplyResult& value);
void write_json(json::Writer& w, const ForceRebuildResult& value);

}  // namespace tavio::app
