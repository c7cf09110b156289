#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "json/record.h"
#include "wait_ceiling.h"

namespace tavio::testing {

// Locking: a Hold's count and flag are protected by its mutex_; the service's
// state is behind the mutex of its State (fake_service/state.h).

// A request as the fake service received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // raw request target, query included
  std::string path;    // target without its query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When the service took it in; benchmarks time the stages of a sync by it.
  std::chrono::steady_clock::time_point received_at{};

  // First header of that name (case-insensitive), or none.
  std::optional<std::string> header(std::string_view name) const;
};

// An answer written as given, replacing the route's own behaviour.
struct Reply {
  int status = 200;
  std::string body{};
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers{};
};

// A gate that scripted requests wait at until the test releases it.
// Shared between the test and the service; release() lets every waiting
// and every later request through.
class Hold {
 public:
  void release();
  bool released() const;
  // Number of requests that have reached the gate so far.
  int reached() const;
  // Waits until `count` requests have reached the gate; false on timeout.
  bool wait_reached(int count = 1,
                    std::chrono::milliseconds timeout = kWaitCeiling) const;

  // Called by the service: counts the request and blocks until release().
  void pass();

 private:
  mutable Mutex mutex_;
  mutable std::condition_variable changed_;
  bool released_ GUARDED_BY(mutex_) = false;
  int reached_ GUARDED_BY(mutex_) = 0;
};

// What the service does with the next request(s) to one route.
// Scripts of one route are used in the order they were added; each one
// serves `times` requests (kForever: every request until cleared).
struct Script {
  static constexpr int kForever = -1;

  std::optional<Reply> reply{};  // none: the route's own behaviour answers
  std::chrono::milliseconds delay{0};
  std::shared_ptr<Hold> hold{};  // waited at after the delay, before answering
  // Waited at once the first part of the request's body has arrived, while
  // the rest is still with the client.
  std::shared_ptr<Hold> body_hold{};
  int times = 1;
};

// A file as the service stores it.
struct StoredFile {
  std::string content;
  std::string sha256;
  std::string content_type;
  std::int64_t uploaded_at = 0;
};

// One PUT received at an upload address.
struct ReceivedUpload {
  std::string path;                 // the remote path the address was issued for
  std::string body;
  std::optional<std::string> sha256_header;  // x-amz-meta-sha256
  std::optional<std::string> content_type;
};

struct Tokens {
  std::string access_token;
  std::string refresh_token;
};

// The project-structure document the service holds; version 0: none.
struct ServerStructure {
  std::string structure_json;
  std::int64_t version = 0;
  std::int64_t updated_at = 0;

  bool operator==(const ServerStructure&) const = default;

  static constexpr std::string_view json_name = "ServerStructure";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("structure_json", &ServerStructure::structure_json),
        json::field("version", &ServerStructure::version),
        json::field("updated_at", &ServerStructure::updated_at),
    };
  }
};

struct FakeServiceOptions {
  int port = 0;  // 0: a free port of the system's choice
  // Where the state is kept across restarts; none: in memory only.
  std::optional<std::filesystem::path> state_folder{};
  // A build renders the site's Markdown sources into its pages and chunk
  // manifest; otherwise it is only recorded.
  bool render_builds = false;
  // A program that compiles the Tailwind styles of the classes it is given
  // (tavio-app/tools/page-styles.mjs); the pages served to visitors then
  // carry the styles of their classes.
  std::optional<std::filesystem::path> page_styles{};
};

// An in-process HTTP server on 127.0.0.1 that speaks the hosted service's
// API: accounts and rotating tokens, stored files with upload addresses, the
// paged manifest, the versioned project structure, the chunk manifest,
// pages, components, the craft configuration, domains, builds, publishing
// and the subscription plan. Each account has a site of its own; the seeding
// and reading members below work on the first account's site (seeded before
// any account exists, it goes to the first one made). Every request is
// journaled before it is scripted or answered. All members are thread-safe.
class FakeService {
 public:
  // Throws std::runtime_error when the port cannot be bound or the state
  // folder cannot be read.
  explicit FakeService(FakeServiceOptions options = {});
  ~FakeService();  // releases every hold, then stops the server
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "http://127.0.0.1:PORT", without a trailing slash.
  std::string url() const;
  int port() const;

  // --- Scripting ----------------------------------------------------------
  // `path` is matched against the request path without its query.
  void script(std::string_view method, std::string_view path, Script script);
  void clear_scripts();

  // --- Journal ------------------------------------------------------------
  std::vector<RecordedRequest> journal() const;
  std::vector<RecordedRequest> journal(std::string_view method, std::string_view path) const;
  void clear_journal();
  // Waits until the journal holds `count` requests to the route.
  bool wait_for_requests(std::string_view method, std::string_view path, std::size_t count,
                         std::chrono::milliseconds timeout = kWaitCeiling) const;

  // --- Accounts and tokens ------------------------------------------------
  // Creates the account; its user id is returned.
  std::string add_account(std::string_view email, std::string_view password);
  // Issues a fresh token pair for the account (created when missing), as a
  // sign-in would.
  Tokens issue_tokens(std::string_view email);
  // Lifetime of access tokens issued from now on, also sent as expires_in.
  void set_access_token_lifetime(std::chrono::seconds lifetime);
  // Every access token issued so far is refused from now on (401).
  void expire_access_tokens();
  // Every refresh token issued so far is answered 410 from now on.
  void expire_refresh_tokens();
  bool is_valid_access_token(std::string_view token) const;

  // --- Files --------------------------------------------------------------
  // Keys are remote paths ("/" followed by the file key).
  void put_file(std::string_view path, std::string_view content);
  std::optional<StoredFile> file(std::string_view path) const;
  std::map<std::string, StoredFile> files() const;
  std::vector<ReceivedUpload> uploads() const;
  // An upload address for the remote path, as a batch put would hand out.
  std::string upload_address(std::string_view path, std::string_view sha256);
  void set_manifest_page_size(std::size_t entries);

  // --- Project structure and chunk manifest -------------------------------
  void set_project_structure(std::string_view structure_json, std::int64_t version);
  ServerStructure project_structure() const;
  void set_chunk_manifest(std::string_view manifest_json);

  // --- Site and content ---------------------------------------------------
  void set_html_page(std::string_view path, std::string_view html);
  std::map<std::string, std::string> html_pages() const;
  void set_site_page(std::string_view path, std::string_view html);
  std::map<std::string, std::string> site_pages() const;
  void set_component(std::string_view path, std::string_view content);
  std::map<std::string, std::string> components() const;
  void set_craft_config(std::string_view content);
  void set_baseline_file_count(std::uint64_t count);
  void set_subdomain(std::optional<std::string> subdomain);
  std::optional<std::string> subdomain() const;
  void set_custom_domain(std::optional<std::string> domain);
  std::optional<std::string> custom_domain() const;
  // The data record of the reverse-map answer (JSON text).
  void set_reverse_map_answer(std::string_view data_json);
  // The `tier` that the subscription status answers ("free" at first).
  void set_subscription_tier(std::string_view tier);
  // Whether a build renders the site's pages from now on.
  void set_render_builds(bool render);
  // Bodies of the build requests received, in order.
  std::vector<std::string> build_requests() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavio::testing
