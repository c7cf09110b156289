/*
 * Reads a JSON state file and the blobs it names into a State. The text is decoded into the Saved
 * types, which follow the file's layout; then every blob is loaded, and only then is the state
 * locked and filled by moves.
 */
#include "fake_service/state_json.h"

#include "base/file_io.h"
#include "fake_service/blobs.h"

namespace tavio::testing::fake {
namespace {

// 2 to the 30th bytes, or 1 GiB, the limit given to the read.
constexpr std::uint64_t kStateFileLimit = std::uint64_t{1} << 30;

// A File with the name of its blob in place of the bytes. The bytes are found by `blob` alone;
// `sha256` is the hash the service reports for the file.
struct SavedFile {
  std::string blob;  // SHA-256 of the bytes, the name of their file in blobs/
  std::string sha256;
  std::string content_type;
  std::int64_t uploaded_at = 0;

  static constexpr std::string_view json_name = "SavedFile";
  // These names are the keys in files already written; changing one breaks the reading of them.
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("blob", &SavedFile::blob),
        json::field("sha256", &SavedFile::sha256),
        json::field("content_type", &SavedFile::content_type),
        json::field("uploaded_at", &SavedFile::uploaded_at),
    };
  }
};

// The files stand beside the site, since their bytes have to be joined to them from the blobs.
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

}  // namespace

Result<void> read_state_json(const std::filesystem::path& state_file, const std::filesystem::path& blob_folder,
                             State& state) {
  auto text = TRY(read_regular_file(state_file, kStateFileLimit));
  // No file is a success that leaves the state untouched.
  if (!text) return {};
  SavedState saved = TRY(json::decode<SavedState>(*text));

  // The blobs are read before the lock is taken, so a missing one fails the call with the state
  // unchanged and no request waits for the disk.
  std::map<std::string, SharedBytes> bytes;
  for (const auto& [user_id, site] : saved.sites) {
    for (const auto& [path, held] : site.files) TRY(read_blob(blob_folder, held.blob, path, bytes));
  }

  MutexLock lock(state.mutex);
  state.next_id = saved.next_id;
  state.first_user_id = std::move(saved.first_user_id);
  state.accounts = std::move(saved.accounts);
  state.access_tokens = std::move(saved.access_tokens);
  state.refresh_tokens = std::move(saved.refresh_tokens);
  state.pending_uploads = std::move(saved.pending_uploads);
  for (auto& [user_id, held] : saved.sites) {
    Site& site = state.sites[user_id];
    // Replaces the whole site, so the files must be added after it.
    site = std::move(held.site);
    for (auto& [path, file] : held.files) {
      // The loop above loaded each blob under its name, so the lookup finds it; files with the
      // same blob share one copy of the bytes.
      const SharedBytes& content = bytes.at(file.blob);
      site.files[path] = File{.content = content, .sha256 = std::move(file.sha256),
                              .content_type = std::move(file.content_type), .uploaded_at = file.uploaded_at};
    }
  }
  return {};
}

}  // namespace tavio::testing::fake
