#include "commands/page_commands.h"

#include "text/utf8.h"

namespace tavio::app {
namespace {

// A page path is the cache key and the service's name of the page: one that
// holds NUL names no page, and is refused before anything runs. A read of the
// empty path asks the service all the same; a save of it is refused.
ArgResult<std::string> read_path(const Args& args) {
  std::string path = TRY(args.string("path"));
  if (path.find('\0') != std::string::npos) return std::unexpected(args.error("path", "page path contains NUL"));
  return path;
}

ArgResult<std::string> save_path(const Args& args) {
  std::string path = TRY(read_path(args));
  if (path.empty()) return std::unexpected(args.error("path", "empty page path"));
  return path;
}

ArgResult<std::string> page_html(const Args& args) {
  std::string html = TRY(args.string("html"));
  if (!is_valid_utf8(html)) return std::unexpected(args.error("html", "page HTML is not valid UTF-8"));
  return html;
}

using PageRead = std::expected<std::string, AppError> (*)(AppState&, const std::string&);
using PageSave = std::expected<void, AppError> (*)(AppState&, const std::string&, const std::string&);

CommandEntry read_command(std::string_view name, PageRead read) {
  return {name, [read](const CommandCall& call) {
            auto path = read_path(call.args());
            if (!path) return reject(path.error());
            return reply(read(call.state(), *path));
          }};
}

CommandEntry save_command(std::string_view name, PageSave save) {
  return {name, [save](const CommandCall& call) {
            auto path = save_path(call.args());
            if (!path) return reject(path.error());
            auto html = page_html(call.args());
            if (!html) return reject(html.error());
            return reply(save(call.state(), *path, *html));
          }};
}

}  // namespace

void add_page_commands(CommandTable& table) {
  table.push_back(read_command("get_html_page", get_html_page));
  table.push_back(read_command("get_site_page", get_site_page));
  table.push_back(save_command("save_html_page", save_html_page));
  table.push_back(save_command("cache_site_page", cache_site_page));
  table.push_back({"get_html_pages", [](const CommandCall& call) { return reply(get_html_pages(call.state())); }});
}

}  // namespace tavio::app
