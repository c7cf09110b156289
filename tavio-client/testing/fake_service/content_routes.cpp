/*
 * Serves and stores the documents of the caller's site: HTML pages, site pages, components, the
 * craft config, the reverse map and source files. The page and component handlers are thin: they
 * pass a pointer to a Site member to read_document or save_page, which do the work on that
 * collection. Input is checked before state.mutex is taken, and the lock is then held until the
 * answer is built, since the handlers work on references into the state.
 */
#include "fake_service/answers.h"
#include "fake_service/page_sources.h"
#include "fake_service/state.h"

namespace tavio::testing::fake {

namespace {

// Stands in while the site holds no reverse map, so a client finds both lists, empty.
constexpr std::string_view kEmptyReverseMap = R"({"sourceUpdates":[],"unmappedChanges":[]})";

using Documents = Keyed<Document>;

// Gives each document's path, size in bytes and time, but not its text. Callers hold state.mutex,
// as the documents are passed by reference.
json::Value listing(const Documents& documents) {
  // Made an array up front, so that a site without documents answers [] for files.
  json::Value files = json::Value::array();
  for (const auto& [path, document] : documents) {
    json::Value entry;
    entry["path"] = path;
    entry["size"] = document.content.size();
    entry["modifiedAt"] = document.modified_at;
    files.push_back(std::move(entry));
  }
  json::Value data;
  data["files"] = std::move(files);
  return data;
}

// GET ...?path=P: the document's text under `key`, or 404.
Reply read_document(State& state, const Caller& caller, const Call& call, Documents Site::*documents,
                    std::string_view key) {
  auto path = call.query_value("path");
  // A request without a path is a 400; a path that names no document is a 404 further down.
  if (!path) return bad_request("Expected path");
  MutexLock lock(state.mutex);
  // The member pointer picks the collection: with &Site::components this is the caller's
  // components. The reference is good only under the lock, so the text is copied into the answer
  // before returning.
  const Documents& held = state.site_of(caller.user_id).*documents;
  auto found = held.find(*path);
  if (found == held.end()) return failure(404, "not_found", "No such file: " + *path);
  json::Value data;
  data[key] = found->second.content;
  return success(std::move(data));
}

// Creates the page or replaces it whole, without asking whether it was there. Only site pages have
// their pushed elements noted, because a rendering build rewrites site_pages and leaves html_pages
// alone.
Reply save_page(State& state, const Caller& caller, const Call& call, Documents Site::*pages) {
  auto body = object_body(call.request);
  // A body that is no JSON object leaves both members empty, so it gets the same 400 as a missing
  // member.
  auto path = body ? string_member(*body, "path") : std::nullopt;
  auto html = body ? string_member(*body, "html") : std::nullopt;
  if (!path || !html) return bad_request("Expected path and html");
  MutexLock lock(state.mutex);
  Site& site = state.site_of(caller.user_id);
  // The next build keeps what the page's changed elements hold while their blocks read as they do now.
  if (pages == &Site::site_pages) note_pushed_elements(site, *path, *html);
  (site.*pages)[*path] = {*html, unix_now()};
  json::Value data;
  data["path"] = *path;
  data["saved"] = true;
  return success(std::move(data));
}

Reply list_html_pages(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  return success(listing(state.site_of(caller.user_id).html_pages));
}

Reply get_html_page(State& state, const Caller& caller, const Call& call) {
  return read_document(state, caller, call, &Site::html_pages, "html");
}
Reply save_html_page(State& state, const Caller& caller, const Call& call) {
  return save_page(state, caller, call, &Site::html_pages);
}
// Reads the collection that a rendering build refills, so after such a build this gives the built
// page, with any pushed elements the build kept.
Reply get_site_page(State& state, const Caller& caller, const Call& call) {
  return read_document(state, caller, call, &Site::site_pages, "html");
}
Reply save_site_page(State& state, const Caller& caller, const Call& call) {
  return save_page(state, caller, call, &Site::site_pages);
}

Reply list_components(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  return success(listing(state.site_of(caller.user_id).components));
}

Reply get_component(State& state, const Caller& caller, const Call& call) {
  return read_document(state, caller, call, &Site::components, "content");
}

Reply craft_config(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  json::Value data;
  data["content"] = state.site_of(caller.user_id).craft_config;
  return success(std::move(data));
}

Reply reverse_map(State& state, const Caller& caller, const Call& call) {
  auto body = object_body(call.request);
  // Both members must be strings, but their values do not affect the answer, which is the one map
  // held for the site.
  if (!body || !string_member(*body, "outputPath") || !string_member(*body, "html")) {
    return bad_request("Expected outputPath and html");
  }
  MutexLock lock(state.mutex);
  const std::string& held = state.site_of(caller.user_id).reverse_map_json;
  // Parsed rather than passed on as text, so that the map nests in the envelope as JSON and not as
  // a quoted string.
  auto answer = json::Value::parse(held.empty() ? kEmptyReverseMap : held);
  // A held map that does not parse still answers 200, with null as its data.
  return success(answer ? std::move(*answer) : json::Value(nullptr));
}

// Source files are the service's stored files, kept under the path as given.
Reply write_source(State& state, const Caller& caller, const Call& call) {
  auto body = object_body(call.request);
  auto path = body ? string_member(*body, "path") : std::nullopt;
  auto content = body ? string_member(*body, "content") : std::nullopt;
  if (!path || !content) return bad_request("Expected path and content");
  MutexLock lock(state.mutex);
  // The type is text/markdown whatever the path's extension.
  store_file(state.files_of(caller.user_id), *path, *content, "text/markdown");
  json::Value data;
  data["path"] = *path;
  data["written"] = true;
  // Counted in bytes, not characters: a lone "é" in UTF-8 gives 2.
  data["size"] = content->size();
  return success(std::move(data));
}

}  // namespace

// Reads of a single document take its path from the query, while saves take it from the JSON body.
void add_content_routes(Router& router, State& state) {
  router.add("GET", "/api/sync/html-pages", authorised(state, list_html_pages));
  router.add("GET", "/api/sync/html-page", authorised(state, get_html_page));
  router.add("POST", "/api/sync/html-page", authorised(state, save_html_page));
  router.add("GET", "/api/sync/site-page", authorised(state, get_site_page));
  router.add("POST", "/api/sync/site-page", authorised(state, save_site_page));
  router.add("GET", "/api/sync/components", authorised(state, list_components));
  router.add("GET", "/api/sync/component", authorised(state, get_component));
  router.add("GET", "/api/sync/craft-config", authorised(state, craft_config));
  router.add("POST", "/api/sync/reverse-map", authorised(state, reverse_map));
  router.add("POST", "/api/sync/write-source", authorised(state, write_source));
}

}  // namespace tavio::testing::fake
