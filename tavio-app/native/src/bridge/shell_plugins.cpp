#include "bridge/shell_plugins.h"

#include <fmt/format.h>

#include <regex>

#include "bridge/reply_text.h"
#include "core/args.h"
#include "core/reply.h"

namespace tavio::app {
namespace {

// A flag of the options that must be `wanted` when given.
ArgResult<bool> flag_is(const json::Value& options, std::string_view key, bool wanted, std::string_view command) {
  const json::Value* value = options.find(key);
  if (value == nullptr || value->is_null()) return !wanted;
  if (!value->is_bool()) {
    return std::unexpected(ArgError{fmt::format(
        "invalid args `options` for command `{}`: `{}` must be a boolean, not {}", command, key,
        describe_json_value(*value))});
  }
  return value->as_bool() == wanted;
}

}  // namespace

bool opener_allows(std::string_view target) {
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(target.begin(), target.end(), rule);
}

Reply shell_open(Shell& shell, std::string_view key, const json::Value& args) {
  Args reader(key, args);
  auto path = reader.string("path");
  if (!path) return reject(path.error());
  if (const json::Value* with = args.find("with"); with != nullptr && !with->is_null()) {
    return refusal("Opening with a chosen program is not supported: targets open in their default handler");
  }
  if (!opener_allows(*path)) {
    return refusal(fmt::format("Not allowed to open {}: only http://, https://, mailto: and tel: targets are opened",
                               *path));
  }
  if (auto opened = shell.open(*path); !opened) return refusal(opened.error().chain());
  return Reply{true, "null"};
}

Reply dialog_open(Shell& shell, std::string_view key, const json::Value& args) {
  static const json::Value kNoOptions = json::Value::object();
  const json::Value* options = args.find("options");
  if (options == nullptr || options->is_null()) options = &kNoOptions;
  if (!options->is_object()) {
    return reject(ArgError{fmt::format("invalid args `options` for command `{}`: invalid type: {}, expected a map", key,
                                       describe_json_value(*options))});
  }
  auto directory = flag_is(*options, "directory", true, key);
  if (!directory) return reject(directory.error());
  auto single = flag_is(*options, "multiple", false, key);
  if (!single) return reject(single.error());
  if (!*directory || !*single) return refusal("The file dialog of this application only chooses one folder");
  auto title = Args(key, *options).optional_string("title");
  if (!title) return reject(title.error());

  auto picked = shell.pick_folder(title->value_or(""));
  if (!picked) return refusal(picked.error().chain());
  if (!*picked) return Reply{true, "null"};
  return Reply{true, to_json_reply((*picked)->string())};
}

}  // namespace tavio::app
