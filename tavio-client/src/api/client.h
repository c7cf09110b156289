#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/auth_records.h"
#include "api/build_records.h"
#include "api/content_records.h"
#include "api/domain_records.h"
#include "api/response.h"
#include "api/source_records.h"
#include "api/structure_records.h"
#include "api/sync_records.h"
#include "auth/credential_store.h"
#include "auth/token_pair.h"
#include "base/error.h"
#include "base/hash_taken.h"
#include "http/client.h"
#include "schema/project_context.h"

namespace tavio::api {

// "error decoding response body" over the decoder's failure.
Error decode_error(Error cause);

// The client of the service's HTTP API. Copies share the HTTP connections
// and the signed-in account (behind one read-write lock), so a sign-in, a
// token refresh or a sign-out through any copy is seen by all of them.
// Every operation blocks the calling thread; none starts a thread.
class ApiClient {
 public:
  // Loads the stored credentials; a file that cannot be read or parsed
  // fails. Trailing "/" of the base URL are dropped. Each request may take
  // `request_timeout`, from connecting to the end of the answer.
  static Result<ApiClient> create(std::string_view base_url, std::filesystem::path credentials_path,
                                  std::chrono::milliseconds request_timeout = std::chrono::seconds(30));

  const std::string& base_url() const { return base_url_; }
  const std::filesystem::path& credentials_path() const { return credentials_path_; }

  // --- The signed-in account ------------------------------------------------
  bool is_authenticated() const;
  std::optional<std::string> stored_email() const;
  std::optional<std::string> stored_subdomain() const;
  std::optional<std::string> stored_custom_domain() const;
  // The access token, renewed first when it expires within a minute.
  Result<std::string> access_token() const;
  // Exchanges the refresh token; a refusal deletes credentials.json, signs
  // out and fails with FatalAuthError.
  Result<void> refresh_token() const;
  // The account's user id, asked of the service once when not stored.
  Result<std::string> ensure_user_id() const;
  Result<StatusResponse> get_status() const;

  Result<TokenPair> login(std::string_view email, std::string_view password) const;
  Result<TokenPair> signup(std::string_view email, std::string_view password) const;
  // Tells the service (answer ignored), then forgets the account.
  Result<void> logout() const;

  // --- Sync endpoints ---------------------------------------------------------
  Result<void> delete_file(std::string_view remote_path) const;
  Result<BatchResponse> batch(std::vector<BatchOperation> operations) const;
  // Every page of the remote manifest, joined; any failed page fails all.
  Result<std::vector<ManifestEntry>> get_manifest() const;
  Result<ChunkManifest> get_chunk_manifest() const;
  Result<void> save_html_page(std::string_view path, std::string_view html) const;
  Result<void> save_site_page(std::string_view path, std::string_view html) const;
  // The build job's id.
  Result<std::string> trigger_build(const BuildRequest& request) const;
  // PUT of the file's bytes to an address the service issued; no token is
  // sent and the address never appears in a log line or error text. The
  // file is streamed from disk; `content_sha256` is the hash it was
  // announced with, and an upload whose bytes do not have it fails. A file
  // unchanged since `taken` (what that hash was taken from) is not hashed
  // again: its upload fails instead when the file changes while it is read.
  Result<void> upload_file(std::string_view upload_url, const std::filesystem::path& local_path,
                           std::string_view hash, std::string_view content_sha256,
                           std::optional<HashTaken> taken = std::nullopt) const;

  // --- Project structure ---------------------------------------------------
  Result<ProjectStructureResponse> get_project_structure() const;
  Result<ProjectStructureResponse> update_project_structure(const ProjectStructure& structure,
                                                            std::int64_t base_version) const;

  // --- Site and content endpoints -------------------------------------------
  Result<std::optional<std::string>> get_subdomain() const;
  Result<SubdomainClaimResponse> claim_subdomain(std::string_view subdomain) const;
  Result<CustomDomainResponse> get_custom_domain() const;
  Result<CustomDomainInfo> claim_custom_domain(std::string_view domain) const;
  Result<PublishResponse> publish() const;
  Result<std::string> get_site_page(std::string_view path) const;
  Result<std::vector<CraftPageEntry>> list_html_pages() const;
  Result<std::string> get_html_page(std::string_view path) const;
  Result<std::vector<ComponentEntry>> list_components() const;
  Result<std::string> get_component(std::string_view path) const;
  Result<std::string> get_craft_config() const;
  Result<ReverseMapResponse> reverse_map(std::string_view output_path, std::string_view html) const;
  Result<WriteResponse> write_source(std::string_view path, std::string_view content,
                                     std::optional<std::string> expected_hash) const;
  Result<std::uint64_t> delete_components() const;
  Result<std::uint64_t> delete_craft_pages() const;
  Result<std::uint64_t> delete_site_pages() const;
  Result<std::uint64_t> delete_baseline() const;

 private:
  struct Shared;
  ApiClient(std::string base_url, std::filesystem::path credentials_path, std::shared_ptr<Shared> shared);

  std::string url(std::string_view path) const { return base_url_ + std::string(path); }

  // The request sequence: bearer token (renewed when due), one refresh and
  // one resend after a 401. Yields the body of a 2xx answer.
  Result<std::string> send_with_refresh(http::Method method, const std::string& url,
                                        const std::optional<std::string>& body, http::AnswerLimit limit) const;
  // The sequence, then the envelope's `data`. Answers that carry a whole
  // page or document are read under the larger page limit.
  template <class T>
  Result<T> call(http::Method method, const std::string& url, const std::optional<std::string>& body = {},
                 http::AnswerLimit limit = http::kJsonAnswerLimit) const {
    auto answer = TRY(send_with_refresh(method, url, body, limit));
    return decode_data<T>(answer);
  }
  template <class T>
  static Result<T> decode_data(std::string_view body) {
    auto response = decode_response<T>(body);
    if (!response) return fail(decode_error(std::move(response).error()));
    return take_data(std::move(*response));
  }

  // POST without a body to one of the bulk deletions; logs "Deleting {what}"
  // and "Deleted {n} {deleted_noun}".
  Result<std::uint64_t> bulk_delete(std::string_view path, std::string_view what, std::string_view deleted_noun) const;

  Result<http::Response> post_json(const std::string& url, std::string body) const;
  Result<http::Response> send_bearer(http::Method method, const std::string& url,
                                     const std::optional<std::string>& body, std::string_view token,
                                     http::AnswerLimit limit) const;

  // One refresh at a time: a caller that waited for another's refresh asks
  // `still_needed` of the credentials as they are now and skips its own
  // when the other one did the job.
  Result<void> refresh_unless_done(const std::function<bool(const StoredCredentials&)>& still_needed) const;
  Result<void> exchange_refresh_token(const std::string& refresh_token) const;
  Result<void> forget_refused_credentials(const std::string& refused_token) const;
  // Replaces the signed-in account in file and memory.
  Result<void> store_new_account(const StoredCredentials& credentials) const;
  // Applies `change` to the held account and saves it, all under the write
  // lock; false when nobody is signed in (nothing changed or saved).
  Result<bool> update_stored(const std::function<void(StoredCredentials&)>& change) const;

  std::string base_url_;
  std::filesystem::path credentials_path_;
  std::shared_ptr<Shared> shared_;
};

// Whether a failed update_project_structure was refused because its base
// version is no longer the server's (the service answers 409).
bool is_version_conflict(const Error& error);

}  // namespace tavio::api
