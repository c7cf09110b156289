/*
 * Answers the page's requests to open a target and to choose a folder. Each public command hands
 * its arguments to a private helper, which checks them before it calls the shell and returns JSON
 * text or an error; plugin_reply then turns either into the reply. A bad argument therefore fails
 * without opening anything or showing a picker.
 */
#include "bridge/shell_plugins.h"

#include <fmt/format.h>

#include <regex>

#include "bridge/reply_text.h"
#include "core/args.h"
#include "core/reply.h"

namespace tavio::app {
namespace {

// A flag of the options that must be `wanted` when given.
Result<bool> flag_is(const json::Value& options, std::string_view key, bool wanted, std::string_view command) {
  const json::Value* value = options.find(key);
  // A missing flag counts as false: without `directory` (wanted true) the answer is false, without
  // `multiple` (wanted false) it is true.
  if (value == nullptr || value->is_null()) return !wanted;
  if (!value->is_bool()) {
    return fail(fmt::format("invalid args `options` for command `{}`: `{}` must be a boolean, not {}", command, key,
                            describe_json_value(*value)));
  }
  return value->as_bool() == wanted;
}

}  // namespace

bool opener_allows(std::string_view target) {
  // The caret ties the match to the start, and `\w+` gives back a character when `.+` needs one:
  // `tel:12` passes, `tel:1` does not.
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(target.begin(), target.end(), rule);
}

namespace {

Result<std::string> open_target(Shell& shell, std::string_view key, const json::Value& args) {
  const std::string path = TRY(Args(key, args).string("path"));
  if (const json::Value* with = args.find("with"); with != nullptr && !with->is_null()) {
    return fail("Opening with a chosen program is not supported: targets open in their default handler");
  }
  if (!opener_allows(path)) {
    return fail(
        fmt::format("Not allowed to open {}: only http://, https://, mailto: and tel: targets are opened", path));
  }
  TRY(shell.open(path));
  return "null";
}

Result<std::string> pick_folder(Shell& shell, std::string_view key, const json::Value& args) {
  // Missing options are read as an empty object, which is then refused below for lack of
  // `directory`.
  static const json::Value kNoOptions = json::Value::object();
  const json::Value* options = args.find("options");
  if (options == nullptr || options->is_null()) options = &kNoOptions;
  if (!options->is_object()) {
    return fail(fmt::format("invalid args `options` for command `{}`: invalid type: {}, expected a map", key,
                            describe_json_value(*options)));
  }
  const bool directory = TRY(flag_is(*options, "directory", true, key));
  const bool single = TRY(flag_is(*options, "multiple", false, key));
  if (!directory || !single) return fail("The file dialog of this application only chooses one folder");
  const std::optional<std::string> title = TRY(Args(key, *options).optional_string("title"));

  const std::optional<std::filesystem::path> picked = TRY(shell.pick_folder(title.value_or("")));
  // Cancelling is a success with a null reply, not an error.
  if (!picked) return "null";
  return to_json_reply(picked->string());
}

}  // namespace

Reply shell_open(Shell& shell, std::string_view key, const json::Value& args) {
  return plugin_reply(open_target(shell, key, args));
}

Reply dialog_open(Shell& shell, std::string_view key, const json::Value& args) {
  return plugin_reply(pick_folder(shell, key, args));
}

}  // namespace tavio::app
