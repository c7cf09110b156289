/*
 * Answers the requests that read or claim a site's addresses, report a publish, and clear stored
 * pages, components and the baseline count. The handlers made by authorised() turn the bearer
 * token into a Caller and release the mutex before the route runs, so a route locks it again
 * before reaching its site through site_of(). The claims check the request body before locking and
 * change the site only after the checks pass.
 */
#include "fake_service/answers.h"
#include "fake_service/state.h"

namespace tavio::testing::fake {

namespace {

// The hosted service's, as the web interface names them (its site domain and
// default CNAME target).
constexpr std::string_view kSitesDomain = "tavio.app";
constexpr std::string_view kCnameTarget = "cname.tavio.app";

json::Value text_or_null(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

std::string subdomain_url(const std::string& subdomain) {
  return "https://" + subdomain + "." + std::string(kSitesDomain);
}

// The length test comes first, so front() and back() are not called on an empty name. "a-1"
// passes; "ab" is too short, "-abc" starts with a hyphen and "Abc" has a capital, which is refused
// rather than lowered.
bool valid_subdomain(const std::string& name) {
  if (name.size() < 3 || name.size() > 63 || name.front() == '-' || name.back() == '-') return false;
  for (char c : name) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed) return false;
  }
  return true;
}

// A name is held by one account at a time.
bool held_by_another(State& state, const Caller& caller, const std::string& name) REQUIRES(state.mutex) {
  // Reads the map directly, so looking through the sites does not note them as reached. The
  // caller's own site is skipped, which lets an account claim its current name again; a site with
  // no subdomain never equals a name.
  for (const auto& [user_id, site] : state.sites) {
    if (user_id != caller.user_id && site.subdomain == name) return true;
  }
  return false;
}

Reply get_subdomain(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  const Site& site = state.site_of(caller.user_id);
  json::Value data;
  data["subdomain"] = text_or_null(site.subdomain);
  data["url"] = site.subdomain ? json::Value(subdomain_url(*site.subdomain)) : json::Value(nullptr);
  return success(std::move(data));
}

Reply claim_subdomain(State& state, const Caller& caller, const Call& call) {
  auto body = object_body(call.request);
  auto name = body ? string_member(*body, "subdomain") : std::nullopt;
  if (!name) return bad_request("Expected subdomain");
  if (!valid_subdomain(*name)) return failure(400, "invalid_subdomain", "Invalid subdomain");
  // Held from the check to the assignment, so two accounts claiming one name at once cannot both
  // find it free. The assignment replaces the caller's earlier name, which others can then claim.
  MutexLock lock(state.mutex);
  if (held_by_another(state, caller, *name)) return failure(409, "subdomain_taken", "Subdomain is already taken");
  state.site_of(caller.user_id).subdomain = *name;
  json::Value data;
  data["subdomain"] = *name;
  data["url"] = subdomain_url(*name);
  return success(std::move(data));
}

// Shared by the read and the claim, so both answer in the same form. The status follows from the
// domain alone: "pending" when one is set, null otherwise. The CNAME target is given in either
// case.
json::Value custom_domain_data(const Site& site) {
  json::Value data;
  data["domain"] = text_or_null(site.custom_domain);
  data["status"] = site.custom_domain ? json::Value("pending") : json::Value(nullptr);
  data["url"] = site.custom_domain ? json::Value("https://" + *site.custom_domain) : json::Value(nullptr);
  data["cname_target"] = kCnameTarget;
  return data;
}

Reply get_custom_domain(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  return success(custom_domain_data(state.site_of(caller.user_id)));
}

Reply claim_custom_domain(State& state, const Caller& caller, const Call& call) {
  auto body = object_body(call.request);
  auto domain = body ? string_member(*body, "domain") : std::nullopt;
  if (!domain) return bad_request("Expected domain");
  // The form is tested by the dot alone: "localhost" is refused, "example.com" is accepted.
  if (domain->find('.') == std::string::npos) return failure(400, "invalid_domain", "Invalid domain");
  MutexLock lock(state.mutex);
  Site& site = state.site_of(caller.user_id);
  site.custom_domain = *domain;
  return success(custom_domain_data(site));
}

// Leaves the site's pages and settings as they are and reports on them: with 3 HTML pages and 2
// site pages, files_published is 5. Times go out as Unix seconds in decimal strings, and both
// build members are null until the site has a last build.
Reply publish(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  const Site& site = state.site_of(caller.user_id);
  json::Value data;
  data["published_at"] = std::to_string(unix_now());
  data["files_published"] = site.html_pages.size() + site.site_pages.size();
  data["files_deleted"] = 0;
  data["build_id"] = site.last_build ? json::Value(site.last_build->id) : json::Value(nullptr);
  data["built_at"] = site.last_build ? json::Value(std::to_string(site.last_build->at)) : json::Value(nullptr);
  return success(std::move(data));
}

Reply deleted(std::uint64_t count) {
  json::Value data;
  data["deleted"] = count;
  return success(std::move(data));
}

Reply delete_all(Keyed<Document>& documents) {
  // Taken before clear(), after which the size would be 0. The caller must hold the mutex, since
  // the documents belong to a site; an empty collection is a success with a count of 0.
  const std::size_t count = documents.size();
  documents.clear();
  return deleted(count);
}

Reply delete_components(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  return delete_all(state.site_of(caller.user_id).components);
}

Reply delete_craft_pages(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  return delete_all(state.site_of(caller.user_id).html_pages);
}

Reply delete_site_pages(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  return delete_all(state.site_of(caller.user_id).site_pages);
}

Reply delete_baseline(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  // The baseline is just a number, so it is swapped for 0 and the old value reported; a second
  // call answers 0.
  return deleted(std::exchange(state.site_of(caller.user_id).baseline_files, 0));
}

}  // namespace

// The handlers keep a reference to the state, so it must outlive the router's use of them.
void add_site_routes(Router& router, State& state) {
  router.add("GET", "/api/sync/subdomain", authorised(state, get_subdomain));
  router.add("POST", "/api/sync/claim-subdomain", authorised(state, claim_subdomain));
  router.add("GET", "/api/sync/custom-domain", authorised(state, get_custom_domain));
  router.add("POST", "/api/sync/claim-custom-domain", authorised(state, claim_custom_domain));
  router.add("POST", "/api/sync/publish", authorised(state, publish));
  router.add("POST", "/api/sync/delete-components", authorised(state, delete_components));
  router.add("POST", "/api/sync/delete-craft-pages", authorised(state, delete_craft_pages));
  router.add("POST", "/api/sync/delete-site-pages", authorised(state, delete_site_pages));
  router.add("POST", "/api/sync/delete-baseline", authorised(state, delete_baseline));
}

}  // namespace tavio::testing::fake
