#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/mutex.h"
#include "fake_service/fake_service.h"
#include "fake_service/keyed.h"
#include "fake_service/page_styles.h"
#include "fake_service/router.h"
#include "json/record.h"

namespace tavio::testing::fake {

struct Account {
  std::string password;
  std::string user_id;

  static constexpr std::string_view json_name = "Account";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("password", &Account::password),
        json::field("user_id", &Account::user_id),
    };
  }
};

struct AccessGrant {
  std::string email;
  std::int64_t expires_at = 0;  // Unix seconds

  static constexpr std::string_view json_name = "AccessGrant";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("email", &AccessGrant::email),
        json::field("expires_at", &AccessGrant::expires_at),
    };
  }
};

struct RefreshGrant {
  std::string email;
  bool expired = false;

  static constexpr std::string_view json_name = "RefreshGrant";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("email", &RefreshGrant::email),
        json::field("expired", &RefreshGrant::expired),
    };
  }
};

// Upload addresses are this prefix on the service followed by an upload id.
inline constexpr std::string_view kUploadPrefix = "/upload/";
// A site's files are served under this prefix, the user id and the file's key.
inline constexpr std::string_view kSiteFilesPrefix = "/sites/";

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
  std::string user_id;  // whose site the upload goes to; empty: the seeded site
  std::string path;
  std::string hash;

  static constexpr std::string_view json_name = "PendingUpload";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("user_id", &PendingUpload::user_id),
        json::field("path", &PendingUpload::path),
        json::field("hash", &PendingUpload::hash),
    };
  }
};

struct Build {
  std::string id;
  std::int64_t at = 0;  // Unix seconds

  bool operator==(const Build&) const = default;

  static constexpr std::string_view json_name = "Build";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("id", &Build::id),
        json::field("at", &Build::at),
    };
  }
};

struct Document {
  std::string content;
  std::int64_t modified_at = 0;

  static constexpr std::string_view json_name = "Document";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("content", &Document::content),
        json::field("modified_at", &Document::modified_at),
    };
  }
};

// The block text each element of a page was made on, by element id.
using ElementTexts = std::map<std::string, std::string>;

// One account's site: what its sources, pages and settings are on the service.
// The field table is what a state folder keeps of it: each field a row of its
// own, each entry of a Keyed field too. It leaves out the files, which are
// kept apart, and what tests script or inspect.
struct Site {
  Keyed<File> files;  // by remote path
  std::optional<ServerStructure> structure;
  std::string chunk_manifest_json;

  Keyed<Document> html_pages;
  Keyed<Document> site_pages;
  // By site page: the source text of the build that made its page, which
  // each of its elements was made on unless a push since changed it.
  Keyed<std::string> page_sources;
  // By site page: what the elements a push changed since the build were
  // made on.
  Keyed<ElementTexts> pushed_bases;
  Keyed<Document> components;
  std::string craft_config;
  std::uint64_t baseline_files = 0;
  std::optional<std::string> subdomain;
  std::optional<std::string> custom_domain;
  std::string reverse_map_json;
  std::vector<std::string> build_requests;
  std::optional<Build> last_build;
  std::uint32_t builds = 0;  // how many builds have produced pages

  static constexpr std::string_view json_name = "Site";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("structure", &Site::structure),
        json::field("chunk_manifest_json", &Site::chunk_manifest_json),
        json::field("html_pages", &Site::html_pages),
        json::field("site_pages", &Site::site_pages),
        json::field("page_sources", &Site::page_sources).defaulted(),
        json::field("pushed_bases", &Site::pushed_bases).defaulted(),
        json::field("components", &Site::components),
        json::field("craft_config", &Site::craft_config),
        json::field("baseline_files", &Site::baseline_files),
        json::field("subdomain", &Site::subdomain),
        json::field("custom_domain", &Site::custom_domain),
        json::field("last_build", &Site::last_build),
        json::field("builds", &Site::builds),
    };
  }

  // From now on the changes of its Keyed fields are noted.
  void note_changes();
};

// Locking: everything in State below `mutex` is protected by it, the sites
// and everything in them included.
//
// Everything the service remembers, behind one mutex. Routes take the lock
// for the length of one answer; none of them waits on anything while holding it.
struct State {
  std::string base_url;  // set once, before the service answers
  std::optional<PageStyles> page_styles;  // likewise; none: pages are served as stored

  Mutex mutex;
  bool render_builds GUARDED_BY(mutex) = false;  // a build renders the site's pages
  std::uint64_t next_id GUARDED_BY(mutex) = 1;

  Keyed<Account> accounts GUARDED_BY(mutex);  // by e-mail
  Keyed<AccessGrant> access_tokens GUARDED_BY(mutex);
  Keyed<RefreshGrant> refresh_tokens GUARDED_BY(mutex);
  std::chrono::seconds access_lifetime GUARDED_BY(mutex){3600};

  // By user id. The site under "" is seeded before any account exists; the
  // first account takes it over. Routes reach a site through site_of() or
  // files_of(), which note it for the store; loaders fill the map directly.
  std::map<std::string, Site> sites GUARDED_BY(mutex);
  std::string first_user_id GUARDED_BY(mutex);

  Keyed<PendingUpload> pending_uploads GUARDED_BY(mutex);  // by upload id
  std::mt19937_64 upload_ids GUARDED_BY(mutex){std::random_device{}()};  // each service's own
  std::vector<Upload> uploads GUARDED_BY(mutex);
  std::size_t manifest_page_size GUARDED_BY(mutex) = 1000;
  std::string subscription_tier GUARDED_BY(mutex) = "free";

  // Whether changes are noted, for a store of the state; by user id, the
  // sites reached by site_of() since the store last took them, whose fields
  // it compares with what it holds, and those whose files were reached
  // alone.
  bool notes_changes GUARDED_BY(mutex) = false;
  std::set<std::string> reached_sites GUARDED_BY(mutex);
  std::set<std::string> reached_files GUARDED_BY(mutex);

  // What a state folder keeps of the service beside the sites, as for Site.
  // Upload addresses are left out: each is good for one PUT soon after the
  // batch that gave it, and one given before a restart is refused after it,
  // so that the client's next sync asks again; a batch then changes nothing
  // kept, and an upload one row.
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("next_id", &State::next_id),
        json::field("first_user_id", &State::first_user_id),
        json::field("accounts", &State::accounts),
        json::field("access_tokens", &State::access_tokens),
        json::field("refresh_tokens", &State::refresh_tokens),
    };
  }

  // From now on changes are noted.
  void note_changes() REQUIRES(mutex);
  std::string new_id(std::string_view prefix) REQUIRES(mutex);
  std::string add_account(std::string_view email, std::string_view password) REQUIRES(mutex);
  Tokens issue_tokens(std::string_view email) REQUIRES(mutex);
  // The site of the account with that user id.
  Site& site_of(const std::string& user_id) REQUIRES(mutex);
  // Its files alone: reaching them leaves the site's other fields out of the
  // store's comparison.
  Keyed<File>& files_of(const std::string& user_id) REQUIRES(mutex);
  // The site that the test-facing seeding and reading members work on: the
  // first account's, or the one kept for it while there is no account.
  Site& seeded_site() REQUIRES(mutex);
  // A new upload address for the remote path of that user's site (empty:
  // the seeded site), good for one PUT.
  std::string issue_upload(std::string_view user_id, std::string_view path, std::string_view hash) REQUIRES(mutex);
  // The e-mail of a current access token, or none.
  std::optional<std::string> account_of(std::string_view access_token) const REQUIRES(mutex);

 private:
  // The site under that user id, made when there is none; a new one counts
  // as reached.
  Site& site_at(const std::string& user_id) REQUIRES(mutex);
  // The same, noted as reached.
  Site& reach(const std::string& user_id) REQUIRES(mutex);
};

// Stores a file the service was given other than by an upload.
void store_file(Keyed<File>& files, std::string_view path, std::string_view content, std::string_view content_type);

std::int64_t unix_now();

using StateRoute = Reply (*)(State&, const Call&);
// A handler that runs `route` on the service's state.
Handler on_state(State& state, StateRoute route);

// The account an authorised request comes from.
struct Caller {
  std::string user_id;
};

using AccountRoute = Reply (*)(State&, const Caller&, const Call&);
// A handler that answers 401 unless the request carries a current access
// token, and otherwise runs `route` for the token's account.
Handler authorised(State& state, AccountRoute route);

void add_auth_routes(Router& router, State& state);
void add_sync_routes(Router& router, State& state);
void add_structure_routes(Router& router, State& state);
void add_site_routes(Router& router, State& state);
void add_content_routes(Router& router, State& state);
void add_subscription_routes(Router& router, State& state);
void add_build_routes(Router& router, State& state);
void add_site_file_routes(Router& router, State& state);

}  // namespace tavio::testing::fake
