#include <fmt/chrono.h>

#include <filesystem>

#include "fake_service/answers.h"
#include "fake_service/site_render.h"
#include "fake_service/state.h"
#include "json/record.h"
#include "text/keys.h"

namespace tavio::testing::fake {

namespace {

bool is_markdown(std::string_view path) {
  return lower_case(std::filesystem::path(path).extension().string()) == ".md";
}

std::string iso_time(std::int64_t unix_seconds) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(static_cast<std::time_t>(unix_seconds)));
}

// Renders the site's Markdown sources into its site pages and chunk
// manifest, replacing those of the build before. The sources are copied
// under the lock and rendered without it.
void render_pages(State& state, const Caller& caller, const Build& build) {
  std::map<std::string, std::string> sources;
  {
    MutexLock lock(state.mutex);
    for (const auto& [path, file] : state.site_of(caller.user_id).files) {
      if (is_markdown(path)) sources.emplace(path.starts_with('/') ? path.substr(1) : path, *file.content);
    }
  }
  RenderedSite rendered =
      render_site(sources, fmt::format("{}{}{}", state.base_url, kSiteFilesPrefix, caller.user_id));

  MutexLock lock(state.mutex);
  Site& site = state.site_of(caller.user_id);
  // A later build that finished first has the newer pages.
  if (!site.last_build || site.last_build->id != build.id) return;
  ChunkManifest manifest{.version = ++site.builds, .buildId = build.id, .builtAt = iso_time(build.at),
                         .chunks = std::move(rendered.chunks)};
  site.chunk_manifest_json = json::encode(manifest);
  site.site_pages.clear();
  for (auto& [path, html] : rendered.pages) site.site_pages[path] = {std::move(html), build.at};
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
