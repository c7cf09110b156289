#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Everything the service remembers, behind one mutex. Routes take the lock
// for the length of one answer; none of them waits on anything while holding it.
struct State {
  std::mutex mutex;
  std::string base_url;
  std::uint64_t next_id = 1;

  std::map<std::string, Account> accounts;  // by e-mail
  std::map<std::string, AccessGrant> access_tokens;
  std::map<std::string, RefreshGrant> refresh_tokens;
  std::chrono::seconds access_lifetime{3600};

  std::map<std::string, StoredFile> files;  // by remote path
  std::map<std::string, PendingUpload> pending_uploads;  // by upload id
  std::vector<ReceivedUpload> uploads;
  std::size_t manifest_page_size = 1000;

  std::optional<ServerStructure> structure;
  std::string chunk_manifest_json;

  std::map<std::string, Document> html_pages;
  std::map<std::string, Document> site_pages;
  std::map<std::string, Document> components;
  std::string craft_config;
  std::uint64_t baseline_files = 0;
  std::optional<std::string> subdomain;
  std::optional<std::string> custom_domain;
  std::string reverse_map_json;
  std::vector<std::string> build_requests;
  std::optional<Build> last_build;

  // The helpers below expect `mutex` held.
  std::string new_id(std::string_view prefix);
  std::string add_account(std::string_view email, std::string_view password);
  Tokens issue_tokens(std::string_view email);
  // A new upload address for the remote path, good for one PUT.
  std::string issue_upload(std::string_view path, std::string_view hash);
  // The e-mail of a current access token, or none.
  std::optional<std::string> account_of(std::string_view access_token) const;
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

}  // namespace tavio::testing::fake
