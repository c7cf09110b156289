/*
 * Registers the page commands and checks their arguments. Each rule on a path or on HTML has a
 * small wrapper type whose `ArgValue` specialization enforces it during decoding, so a handler
 * receives only values that passed. The handlers unwrap the text and hand it to the page
 * functions.
 */
#include "commands/page_commands.h"

#include "core/command_args.h"
#include "text/utf8.h"

namespace tavio::app {
namespace {

// A page path is the cache key and the service's name of the page: one that
// holds NUL names no page, and is refused before anything runs. A read of the
// empty path asks the service all the same; a save of it is refused.
struct PagePath {
  std::string text;
};
struct SavedPagePath {
  std::string text;
};
struct PageHtml {
  std::string text;  // valid UTF-8
};

}  // namespace

template <>
struct ArgValue<PagePath> {
  static Result<PagePath> read(const Args& args, std::string_view key) {
    std::string path = TRY(args.string(key));
    // The error names the key and the command is never run, so such a path reaches neither the
    // cache nor the service.
    if (path.find('\0') != std::string::npos) return std::unexpected(args.error(key, "page path contains NUL"));
    return PagePath{std::move(path)};
  }
};

template <>
struct ArgValue<SavedPagePath> {
  static Result<SavedPagePath> read(const Args& args, std::string_view key) {
    // Goes through the check for reads first, so the NUL rule is kept in one place and a save adds
    // only the refusal of an empty path.
    PagePath path = TRY(ArgValue<PagePath>::read(args, key));
    if (path.text.empty()) return std::unexpected(args.error(key, "empty page path"));
    return SavedPagePath{std::move(path.text)};
  }
};

template <>
struct ArgValue<PageHtml> {
  static Result<PageHtml> read(const Args& args, std::string_view key) {
    std::string html = TRY(args.string(key));
    // Refused here, ahead of the save, so that no invalid text is cached or sent. An empty page
    // passes.
    if (!is_valid_utf8(html)) return std::unexpected(args.error(key, "page HTML is not valid UTF-8"));
    return PageHtml{std::move(html)};
  }
};

namespace {

struct PageReadArgs {
  PagePath path;

  static constexpr std::string_view json_name = "PageReadArgs";
  static constexpr auto json_fields() { return std::tuple{json::field("path", &PageReadArgs::path)}; }
};

struct PageSaveArgs {
  SavedPagePath path;
  PageHtml html;

  static constexpr std::string_view json_name = "PageSaveArgs";
  static constexpr auto json_fields() {
    return std::tuple{json::field("path", &PageSaveArgs::path), json::field("html", &PageSaveArgs::html)};
  }
};

using PageRead = AppResult<std::string> (*)(AppState&, const std::string&);
using PageSave = AppResult<void> (*)(AppState&, const std::string&, const std::string&);

// The lambda captures the function pointer by value, so the entry stays valid after this function
// has returned.
CommandEntry read_command(std::string_view name, PageRead read) {
  return with_args<PageReadArgs>(
      name, [read](AppState& state, const PageReadArgs& args) { return reply(read(state, args.path.text)); });
}

CommandEntry save_command(std::string_view name, PageSave save) {
  return with_args<PageSaveArgs>(name, [save](AppState& state, const PageSaveArgs& args) {
    return reply(save(state, args.path.text, args.html.text));
  });
}

}  // namespace

void add_page_commands(CommandTable& table) {
  // Reads and saves differ only in the function passed; the saves also get the stricter path check
  // through `PageSaveArgs`.
  table.push_back(read_command("get_html_page", get_html_page));
  table.push_back(read_command("get_site_page", get_site_page));
  table.push_back(save_command("save_html_page", save_html_page));
  table.push_back(save_command("cache_site_page", cache_site_page));
  // Takes no arguments, so the entry is built directly, without a decoding step.
  table.push_back({"get_html_pages", [](const CommandCall& call) { return reply(get_html_pages(call.state())); }});
}

}  // namespace tavio::app
