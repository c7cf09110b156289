#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "fake_service/fake_service.h"
#include "fake_service/router.h"

namespace tavio::testing::fake {

struct Account {
  std::string password;
  std::string user_id;
};

struct AccessGrant {
  std::string email;
  std::int64_t expires_at = 0;  // Unix seconds
};

struct RefreshGrant {
  std::string email;
  bool expired = false;
};

// Upload addresses are this prefix on the service followed by an upload id.
inline constexpr std::string_view kUploadPrefix = "/upload/";

// A file as the service stores it; handed out as a StoredFile.
struct File {
  SharedBytes content;
  std::string sha256;
  std::string content_type;
  std::int64_t uploaded_at = 0;

  StoredFile copy() const;
};

// One PUT received at an upload address; handed out as a ReceivedUpload.
struct Upload {
  std::string path;
  SharedBytes body;
  std::optional<std::string> sha256_header;
  std::optional<std::string> content_type;

  ReceivedUpload copy() const;
};

struct PendingUpload {
  std::string path;
  std::string hash;
};

struct Build {
  std::string id;
  std::int64_t at = 0;  // Unix seconds
};

struct Document {
  std::string content;
  std::int64_t modified_at = 0;
};

// Locking: everything in State below `mutex` is protected by it.
//
// Everything the service remembers, behind one mutex. Routes take the lock
// for the length of one answer; none of them waits on anything while holding it.
struct State {
  std::string base_url;  // set once, before the service answers

  Mutex mutex;
  std::uint64_t next_id GUARDED_BY(mutex) = 1;

  std::map<std::string, Account> accounts GUARDED_BY(mutex);  // by e-mail
  std::map<std::string, AccessGrant> access_tokens GUARDED_BY(mutex);
  std::map<std::string, RefreshGrant> refresh_tokens GUARDED_BY(mutex);
  std::chrono::seconds access_lifetime GUARDED_BY(mutex){3600};

  std::map<std::string, File> files GUARDED_BY(mutex);                     // by remote path
  std::map<std::string, PendingUpload> pending_uploads GUARDED_BY(mutex);  // by upload id
  std::vector<Upload> uploads GUARDED_BY(mutex);
  std::size_t manifest_page_size GUARDED_BY(mutex) = 1000;

  std::optional<ServerStructure> structure GUARDED_BY(mutex);
  std::string chunk_manifest_json GUARDED_BY(mutex);

  std::map<std::string, Document> html_pages GUARDED_BY(mutex);
  std::map<std::string, Document> site_pages GUARDED_BY(mutex);
  std::map<std::string, Document> components GUARDED_BY(mutex);
  std::string craft_config GUARDED_BY(mutex);
  std::uint64_t baseline_files GUARDED_BY(mutex) = 0;
  std::optional<std::string> subdomain GUARDED_BY(mutex);
  std::optional<std::string> custom_domain GUARDED_BY(mutex);
  std::string reverse_map_json GUARDED_BY(mutex);
  std::vector<std::string> build_requests GUARDED_BY(mutex);
  std::optional<Build> last_build GUARDED_BY(mutex);
  std::string subscription_tier GUARDED_BY(mutex) = "free";

  std::string new_id(std::string_view prefix) REQUIRES(mutex);
  std::string add_account(std::string_view email, std::string_view password) REQUIRES(mutex);
  Tokens issue_tokens(std::string_view email) REQUIRES(mutex);
  // A new upload address for the remote path, good for one PUT.
  std::string issue_upload(std::string_view path, std::string_view hash) REQUIRES(mutex);
  // Stores a file the service was given other than by an upload.
  void store_file(std::string_view path, std::string_view content, std::string_view content_type) REQUIRES(mutex);
  // The e-mail of a current access token, or none.
  std::optional<std::string> account_of(std::string_view access_token) const REQUIRES(mutex);
};

std::int64_t unix_now();

using StateRoute = Reply (*)(State&, const Call&);
// A handler that runs `route` on the service's state.
Handler on_state(State& state, StateRoute route);

// The same, answering 401 unless the request carries a current access token.
Handler authorised(State& state, StateRoute route);

void add_auth_routes(Router& router, State& state);
void add_sync_routes(Router& router, State& state);
void add_structure_routes(Router& router, State& state);
void add_site_routes(Router& router, State& state);
void add_content_routes(Router& router, State& state);
void add_subscription_routes(Router& router, State& state);

}  // namespace tavio::testing::fake
