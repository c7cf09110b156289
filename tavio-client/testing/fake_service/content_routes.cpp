#include "fake_service/answers.h"
#include "fake_service/state.h"

namespace tavio::testing::fake {

namespace {

constexpr std::string_view kEmptyReverseMap = R"({"sourceUpdates":[],"unmappedChanges":[]})";

using Documents = std::map<std::string, Document>;

json::Value listing(const Documents& documents) {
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
Reply read_document(State& state, const Call& call, Documents State::*documents, std::string_view key) {
  auto path = call.query_value("path");
  if (!path) return bad_request("Expected path");
  MutexLock lock(state.mutex);
  auto found = (state.*documents).find(*path);
  if (found == (state.*documents).end()) return failure(404, "not_found", "No such file: " + *path);
  json::Value data;
  data[key] = found->second.content;
  return success(std::move(data));
}

Reply save_page(State& state, const Call& call, Documents State::*pages) {
  auto body = object_body(call.request);
  auto path = body ? string_member(*body, "path") : std::nullopt;
  auto html = body ? string_member(*body, "html") : std::nullopt;
  if (!path || !html) return bad_request("Expected path and html");
  MutexLock lock(state.mutex);
  (state.*pages)[*path] = {*html, unix_now()};
  json::Value data;
  data["path"] = *path;
  data["saved"] = true;
  return success(std::move(data));
}

Reply list_html_pages(State& state, const Call&) {
  MutexLock lock(state.mutex);
  return success(listing(state.html_pages));
}

Reply get_html_page(State& state, const Call& call) { return read_document(state, call, &State::html_pages, "html"); }
Reply save_html_page(State& state, const Call& call) { return save_page(state, call, &State::html_pages); }
Reply get_site_page(State& state, const Call& call) { return read_document(state, call, &State::site_pages, "html"); }
Reply save_site_page(State& state, const Call& call) { return save_page(state, call, &State::site_pages); }

Reply list_components(State& state, const Call&) {
  MutexLock lock(state.mutex);
  return success(listing(state.components));
}

Reply get_component(State& state, const Call& call) {
  return read_document(state, call, &State::components, "content");
}

Reply craft_config(State& state, const Call&) {
  MutexLock lock(state.mutex);
  json::Value data;
  data["content"] = state.craft_config;
  return success(std::move(data));
}

Reply reverse_map(State& state, const Call& call) {
  auto body = object_body(call.request);
  if (!body || !string_member(*body, "outputPath") || !string_member(*body, "html")) {
    return bad_request("Expected outputPath and html");
  }
  MutexLock lock(state.mutex);
  auto answer = json::Value::parse(state.reverse_map_json.empty() ? kEmptyReverseMap : state.reverse_map_json);
  return success(answer ? std::move(*answer) : json::Value(nullptr));
}

// Source files are the service's stored files, kept under the path as given.
Reply write_source(State& state, const Call& call) {
  auto body = object_body(call.request);
  auto path = body ? string_member(*body, "path") : std::nullopt;
  auto content = body ? string_member(*body, "content") : std::nullopt;
  if (!path || !content) return bad_request("Expected path and content");
  MutexLock lock(state.mutex);
  state.store_file(*path, *content, "text/markdown");
  json::Value data;
  data["path"] = *path;
  data["written"] = true;
  data["size"] = content->size();
  return success(std::move(data));
}

}  // namespace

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
