#include <fmt/chrono.h>

#include "fake_service/answers.h"
#include "fake_service/page_sources.h"
#include "fake_service/site_render.h"
#include "fake_service/state.h"
#include "json/record.h"

namespace tavio::testing::fake {

namespace {

std::string iso_time(std::int64_t unix_seconds) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(static_cast<std::time_t>(unix_seconds)));
}

// A stored page and what each of its elements was made on.
struct StoredPage {
  std::string html;
  std::string built_text;  // the source text of the build that made it
  ElementTexts pushed_bases;
};

// Renders the site's Markdown sources into its site pages and chunk
// manifest, replacing those of the build before; an element of the stored
// page whose block reads as the text it was made on keeps what it holds.
// The sources are copied under the lock and rendered without it.
void render_pages(State& state, const Caller& caller, const Build& build) {
  std::map<std::string, std::string> sources;
  std::map<std::string, StoredPage> stored;
  {
    MutexLock lock(state.mutex);
    const Site& site = state.site_of(caller.user_id);
    sources = markdown_sources(site);
    for (const auto& [path, source] : site.page_sources) {
      auto page = site.site_pages.find(path);
      if (page == site.site_pages.end()) continue;
      auto pushed = site.pushed_bases.find(path);
      stored[path] = {page->second.content, source,
                      pushed == site.pushed_bases.end() ? ElementTexts{} : pushed->second};
    }
  }
  RenderedSite rendered = render_site(sources);
  std::map<std::string, std::string> page_keys;  // the source each page is built from
  for (const auto& [id, chunk] : rendered.chunks) page_keys.try_emplace(page_path_of(chunk.file), chunk.file);
  std::map<std::string, std::string> page_sources;
  for (const auto& [path, key] : page_keys) {
    const std::string& text = page_sources[path] = sources.at(key);
    if (auto page = stored.find(path); page != stored.end()) {
      rendered.pages[path] = keep_unchanged_sections(
          rendered.pages[path], key, text, page->second.html,
          element_bases(key, page->second.built_text, page->second.pushed_bases));
    }
  }

  MutexLock lock(state.mutex);
  Site& site = state.site_of(caller.user_id);
  // A later build that finished first has the newer pages.
  if (!site.last_build || site.last_build->id != build.id) return;
  ChunkManifest manifest{.version = ++site.builds, .buildId = build.id, .builtAt = iso_time(build.at),
                         .chunks = std::move(rendered.chunks)};
  site.chunk_manifest_json = json::encode(manifest);
  site.site_pages.clear();
  for (auto& [path, html] : rendered.pages) site.site_pages[path] = {std::move(html), build.at};
  site.page_sources = std::move(page_sources);
  site.pushed_bases.clear();
}

Reply build(State& state, const Caller& caller, const Call& call) {
  if (!object_body(call.request)) return bad_request("Expected a build request");
  Build queued;
  bool renders = false;
  {
    MutexLock lock(state.mutex);
    renders = state.render_builds;
    Site& site = state.site_of(caller.user_id);
    site.build_requests.push_back(call.request.body);
    queued = Build{state.new_id("job"), unix_now()};
    site.last_build = queued;
  }
  // The build runs before the answer, so a client that asks for a page
  // after it was queued finds the new one.
  if (renders) render_pages(state, caller, queued);
  json::Value data;
  data["job_id"] = queued.id;
  return success(std::move(data));
}

}  // namespace

void add_build_routes(Router& router, State& state) {
  router.add("POST", "/api/sync/build", authorised(state, build));
}

}  // namespace tavio::testing::fake
