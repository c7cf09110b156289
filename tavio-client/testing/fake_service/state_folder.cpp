#include "fake_service/state_folder.h"

#include <fmt/format.h>

#include <cstdio>
#include <vector>

#include "base/file_io.h"
#include "base/sha256.h"

namespace tavio::testing::fake {
namespace {

constexpr std::string_view kStateFile = "state.json";
constexpr std::string_view kBlobFolder = "blobs";
constexpr std::uint64_t kStateFileLimit = std::uint64_t{1} << 30;

struct SavedFile {
  std::string blob;  // SHA-256 of the bytes, the name of their file in blobs/
  std::string sha256;
  std::string content_type;
  std::int64_t uploaded_at = 0;

  static constexpr std::string_view json_name = "SavedFile";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("blob", &SavedFile::blob),
        json::field("sha256", &SavedFile::sha256),
        json::field("content_type", &SavedFile::content_type),
        json::field("uploaded_at", &SavedFile::uploaded_at),
    };
  }
};

struct SavedSite {
  std::map<std::string, SavedFile> files;
  Site site;

  static constexpr std::string_view json_name = "SavedSite";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("files", &SavedSite::files),
        json::field("site", &SavedSite::site),
    };
  }
};

struct SavedState {
  std::uint64_t next_id = 1;
  std::string first_user_id;
  std::map<std::string, Account> accounts;
  std::map<std::string, AccessGrant> access_tokens;
  std::map<std::string, RefreshGrant> refresh_tokens;
  std::map<std::string, PendingUpload> pending_uploads;
  std::map<std::string, SavedSite> sites;

  static constexpr std::string_view json_name = "SavedState";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("next_id", &SavedState::next_id),
        json::field("first_user_id", &SavedState::first_user_id),
        json::field("accounts", &SavedState::accounts),
        json::field("access_tokens", &SavedState::access_tokens),
        json::field("refresh_tokens", &SavedState::refresh_tokens),
        json::field("pending_uploads", &SavedState::pending_uploads),
        json::field("sites", &SavedState::sites),
    };
  }
};

// A blob name is a hash: anything else in its place would name a path.
bool is_blob_name(std::string_view name) {
  return name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

Result<void> StateFolder::read(State& state, const std::filesystem::path& state_file) {
  auto text = TRY(read_regular_file(state_file, kStateFileLimit));
  if (!text) return {};
  SavedState saved = TRY(json::decode<SavedState>(*text));

  std::map<std::string, SharedBytes> bytes;
  for (const auto& [user_id, site] : saved.sites) {
    for (const auto& [path, held] : site.files) {
      if (!is_blob_name(held.blob)) return fail(Error(fmt::format("file {} names no blob: {}", path, held.blob)));
      if (bytes.contains(held.blob)) continue;
      auto content = TRY_CONTEXT(read_regular_file(folder_ / kBlobFolder / held.blob, kStateFileLimit),
                                 fmt::format("Failed to read the bytes of {}", path));
      if (!content) return fail(Error(fmt::format("the bytes of {} are missing", path)));
      bytes.emplace(held.blob, std::make_shared<const std::string>(std::move(*content)));
    }
  }

  MutexLock own(mutex_);
  MutexLock lock(state.mutex);
  state.next_id = saved.next_id;
  state.first_user_id = std::move(saved.first_user_id);
  state.accounts = std::move(saved.accounts);
  state.access_tokens = std::move(saved.access_tokens);
  state.refresh_tokens = std::move(saved.refresh_tokens);
  state.pending_uploads = std::move(saved.pending_uploads);
  for (auto& [user_id, held] : saved.sites) {
    Site& site = state.sites[user_id];
    site = std::move(held.site);
    for (auto& [path, file] : held.files) {
      const SharedBytes& content = bytes.at(file.blob);
      site.files[path] = File{.content = content, .sha256 = std::move(file.sha256),
                              .content_type = std::move(file.content_type), .uploaded_at = file.uploaded_at};
      blobs_.emplace(content, file.blob);
    }
  }
  return {};
}

Result<void> StateFolder::load(State& state) {
  const std::filesystem::path file = folder_ / kStateFile;
  auto loaded = read(state, file);
  if (loaded) return {};
  auto aside = TRY_CONTEXT(move_aside(file, ".corrupt"),
                           fmt::format("State file {} cannot be read ({}) nor moved aside", file.string(),
                                       loaded.error().message()));
  std::fprintf(stderr, "State file %s cannot be read (%s); moved it to %s and started with no state\n",
               file.c_str(), loaded.error().message().c_str(), aside.c_str());
  return {};
}

Result<void> StateFolder::save(State& state) {
  MutexLock own(mutex_);
  SavedState saved;
  {
    MutexLock lock(state.mutex);
    saved.next_id = state.next_id;
    saved.first_user_id = state.first_user_id;
    saved.accounts = state.accounts;
    saved.access_tokens = state.access_tokens;
    saved.refresh_tokens = state.refresh_tokens;
    saved.pending_uploads = state.pending_uploads;
    for (const auto& [user_id, site] : state.sites) saved.sites[user_id].site = site;
  }

  // Bytes are hashed once, without the state's lock; they count as saved
  // once their blob is written, and bytes no file holds are let go (their
  // blobs stay on disk).
  std::map<SharedBytes, std::string> names;
  std::vector<std::pair<std::string, SharedBytes>> new_blobs;
  for (auto& [user_id, held] : saved.sites) {
    for (const auto& [path, file] : held.site.files) {
      auto [name, added] = names.try_emplace(file.content);
      if (added) {
        auto known = blobs_.find(file.content);
        name->second = known != blobs_.end() ? known->second : sha256_hex(*file.content);
        if (known == blobs_.end()) new_blobs.emplace_back(name->second, file.content);
      }
      held.files[path] = SavedFile{.blob = name->second, .sha256 = file.sha256,
                                   .content_type = file.content_type, .uploaded_at = file.uploaded_at};
    }
    held.site.files.clear();
  }

  const std::filesystem::path blob_folder = folder_ / kBlobFolder;
  TRY(create_folder(blob_folder));
  for (const auto& [name, content] : new_blobs) {
    if (std::filesystem::exists(blob_folder / name)) continue;
    TRY(write_file_atomically(blob_folder / name, *content));
  }
  blobs_ = std::move(names);
  // Passwords and tokens are in it: the owner's alone.
  return write_file_atomically(folder_ / kStateFile, json::encode(saved), 0600);
}

}  // namespace tavio::testing::fake
