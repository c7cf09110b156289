#include "fake_service/answers.h"
#include "fake_service/state.h"

namespace tavio::testing::fake {

namespace {

constexpr std::string_view kSitesDomain = "sites.tavio.test";
constexpr std::string_view kCnameTarget = "cname.sites.tavio.test";

json::Value text_or_null(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

std::string subdomain_url(const std::string& subdomain) {
  return "https://" + subdomain + "." + std::string(kSitesDomain);
}

bool valid_subdomain(const std::string& name) {
  if (name.size() < 3 || name.size() > 63 || name.front() == '-' || name.back() == '-') return false;
  for (char c : name) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed) return false;
  }
  return true;
}

Reply get_subdomain(State& state, const Call&) {
  MutexLock lock(state.mutex);
  json::Value data;
  data["subdomain"] = text_or_null(state.subdomain);
  data["url"] = state.subdomain ? json::Value(subdomain_url(*state.subdomain)) : json::Value(nullptr);
  return success(std::move(data));
}

Reply claim_subdomain(State& state, const Call& call) {
  auto body = object_body(call.request);
  auto name = body ? string_member(*body, "subdomain") : std::nullopt;
  if (!name) return bad_request("Expected subdomain");
  if (!valid_subdomain(*name)) return failure(400, "invalid_subdomain", "Invalid subdomain");
  MutexLock lock(state.mutex);
  state.subdomain = *name;
  json::Value data;
  data["subdomain"] = *name;
  data["url"] = subdomain_url(*name);
  return success(std::move(data));
}

json::Value custom_domain_data(const State& state) REQUIRES(state.mutex) {
  json::Value data;
  data["domain"] = text_or_null(state.custom_domain);
  data["status"] = state.custom_domain ? json::Value("pending") : json::Value(nullptr);
  data["url"] = state.custom_domain ? json::Value("https://" + *state.custom_domain) : json::Value(nullptr);
  data["cname_target"] = kCnameTarget;
  return data;
}

Reply get_custom_domain(State& state, const Call&) {
  MutexLock lock(state.mutex);
  return success(custom_domain_data(state));
}

Reply claim_custom_domain(State& state, const Call& call) {
  auto body = object_body(call.request);
  auto domain = body ? string_member(*body, "domain") : std::nullopt;
  if (!domain) return bad_request("Expected domain");
  if (domain->find('.') == std::string::npos) return failure(400, "invalid_domain", "Invalid domain");
  MutexLock lock(state.mutex);
  state.custom_domain = *domain;
  return success(custom_domain_data(state));
}

Reply build(State& state, const Call& call) {
  if (!object_body(call.request)) return bad_request("Expected a build request");
  MutexLock lock(state.mutex);
  state.build_requests.push_back(call.request.body);
  std::string job_id = state.new_id("job");
  state.last_build = Build{job_id, unix_now()};
  json::Value data;
  data["job_id"] = job_id;
  return success(std::move(data));
}

Reply publish(State& state, const Call&) {
  MutexLock lock(state.mutex);
  json::Value data;
  data["published_at"] = std::to_string(unix_now());
  data["files_published"] = state.html_pages.size() + state.site_pages.size();
  data["files_deleted"] = 0;
  data["build_id"] = state.last_build ? json::Value(state.last_build->id) : json::Value(nullptr);
  data["built_at"] = state.last_build ? json::Value(std::to_string(state.last_build->at)) : json::Value(nullptr);
  return success(std::move(data));
}

Reply deleted(std::uint64_t count) {
  json::Value data;
  data["deleted"] = count;
  return success(std::move(data));
}

Reply delete_components(State& state, const Call&) {
  MutexLock lock(state.mutex);
  return deleted(std::exchange(state.components, {}).size());
}

Reply delete_craft_pages(State& state, const Call&) {
  MutexLock lock(state.mutex);
  return deleted(std::exchange(state.html_pages, {}).size());
}

Reply delete_site_pages(State& state, const Call&) {
  MutexLock lock(state.mutex);
  return deleted(std::exchange(state.site_pages, {}).size());
}

Reply delete_baseline(State& state, const Call&) {
  MutexLock lock(state.mutex);
  return deleted(std::exchange(state.baseline_files, 0));
}

}  // namespace

void add_site_routes(Router& router, State& state) {
  router.add("GET", "/api/sync/subdomain", authorised(state, get_subdomain));
  router.add("POST", "/api/sync/claim-subdomain", authorised(state, claim_subdomain));
  router.add("GET", "/api/sync/custom-domain", authorised(state, get_custom_domain));
  router.add("POST", "/api/sync/claim-custom-domain", authorised(state, claim_custom_domain));
  router.add("POST", "/api/sync/build", authorised(state, build));
  router.add("POST", "/api/sync/publish", authorised(state, publish));
  router.add("POST", "/api/sync/delete-components", authorised(state, delete_components));
  router.add("POST", "/api/sync/delete-craft-pages", authorised(state, delete_craft_pages));
  router.add("POST", "/api/sync/delete-site-pages", authorised(state, delete_site_pages));
  router.add("POST", "/api/sync/delete-baseline", authorised(state, delete_baseline));
}

}  // namespace tavio::testing::fake
