#include <filesystem>

#include "fake_service/answers.h"
#include "fake_service/state.h"
#include "text/keys.h"

namespace tavio::testing::fake {

namespace {

struct MediaType {
  std::string_view extension;
  std::string_view type;
};

constexpr MediaType kMediaTypes[] = {
    {".png", "image/png"},   {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
    {".webp", "image/webp"}, {".avif", "image/avif"}, {".ico", "image/x-icon"}, {".css", "text/css"},
    {".pdf", "application/pdf"},
};

std::string_view media_type_of(std::string_view path) {
  const std::string extension = lower_case(std::filesystem::path(path).extension().string());
  for (const MediaType& known : kMediaTypes) {
    if (known.extension == extension) return known.type;
  }
  return "application/octet-stream";
}

// A page of the site as the service holds it; a folder's address is its
// index page. Sandboxed, so nothing in it runs at the service's origin.
std::optional<std::string> site_page(const Site& site, std::string path) {
  if (path.empty() || path.ends_with('/')) path += "index.html";
  auto page = site.site_pages.find(path.substr(1));
  if (page == site.site_pages.end()) return std::nullopt;
  return page->second.content;
}

// With the styles of its classes, compiled without the state's lock.
Reply served_page(State& state, std::optional<std::string> page) {
  if (!page) return failure(404, "not_found", "No such page");
  if (state.page_styles) page = state.page_styles->styled(std::move(*page));
  return Reply{.status = 200, .body = std::move(*page), .content_type = "text/html; charset=utf-8",
               .headers = {{"Content-Security-Policy", "sandbox"}, {"X-Content-Type-Options", "nosniff"}}};
}

// GET /sites/USER/PATH: the site as a visitor would see it, for a look at
// what the service holds and for the images its pages show: pages as they
// were built or saved, other files as they were uploaded. No token, as a
// published site needs none; the Markdown and text sources are not served.
Reply site_file(State& state, const Call& call) {
  std::string_view rest = std::string_view(call.request.path).substr(kSiteFilesPrefix.size());
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return failure(404, "not_found", "No such file");
  std::string user_id(rest.substr(0, slash));
  std::string path(rest.substr(slash));
  if (user_id.empty() || is_text_source(path)) return failure(404, "not_found", "No such file");
  if (path.ends_with('/') || path.ends_with(".html")) {
    std::optional<std::string> page;
    {
      MutexLock lock(state.mutex);
      if (auto site = state.sites.find(user_id); site != state.sites.end()) page = site_page(site->second, path);
    }
    return served_page(state, std::move(page));
  }
  MutexLock lock(state.mutex);
  auto site = state.sites.find(user_id);
  if (site == state.sites.end()) return failure(404, "not_found", "No such file");
  auto file = site->second.files.find(path);
  if (file == site->second.files.end()) return failure(404, "not_found", "No such file");
  // Served as what its name says and nothing else: never sniffed into a page.
  return Reply{.status = 200, .body = *file->second.content, .content_type = std::string(media_type_of(path)),
               .headers = {{"X-Content-Type-Options", "nosniff"}}};
}

}  // namespace

void add_site_file_routes(Router& router, State& state) {
  router.add_prefix("GET", std::string(kSiteFilesPrefix), on_state(state, site_file));
}

}  // namespace tavio::testing::fake
