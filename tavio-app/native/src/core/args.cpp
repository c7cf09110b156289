/*
 * Reads typed arguments out of a call's JSON object and words the refusals. The typed readers of
 * required keys go through required, which reports absence, then check the kind and report a
 * mismatch through type_error; error puts the shared prefix on both. Args keeps a view of the
 * command name and a reference to the object, so both must outlive it.
 */
#include "core/args.h"

#include <fmt/format.h>

#include "text/quote.h"

namespace tavio::app {

Result<std::string> Args::string(std::string_view key) const {
  auto value = TRY(required(key));
  if (!value->is_string()) return std::unexpected(type_error(key, *value, "a string"));
  return value->as_string();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  const json::Value* value = object_.find(key);
  // Absence is forgiven, a wrong kind is not: a number given here is still refused below.
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return std::unexpected(type_error(key, *value, "a string"));
  return value->as_string();
}

Result<bool> Args::boolean(std::string_view key) const {
  auto value = TRY(required(key));
  if (!value->is_bool()) return std::unexpected(type_error(key, *value, "a boolean"));
  return value->as_bool();
}

Result<std::uint64_t> Args::unsigned_integer(std::string_view key) const {
  const json::Value* value = TRY(required(key));
  // Tests the exact kind: a negative number or 1.5 has another kind and is refused, not converted.
  if (value->kind() != json::Value::Kind::Uint) return std::unexpected(type_error(key, *value, "u64"));
  return value->as_u64();
}

Result<std::vector<std::string>> Args::strings(std::string_view key) const {
  const json::Value* value = TRY(required(key));
  if (!value->is_array()) return std::unexpected(type_error(key, *value, "a sequence of strings"));
  std::vector<std::string> texts;
  texts.reserve(value->as_array().size());
  for (const json::Value& element : value->as_array()) {
    // The message describes the element but not its index: ["a", 7] gives "invalid type: integer
    // `7`, expected a string".
    if (!element.is_string()) return std::unexpected(type_error(key, element, "a string"));
    texts.push_back(element.as_string());
  }
  return texts;
}

// A present null is returned, not refused; the typed readers turn it down by its kind, as "invalid
// type: null". The caller does not own the value behind the pointer.
Result<const json::Value*> Args::required(std::string_view key) const {
  const json::Value* value = object_.find(key);
  if (value == nullptr) {
    return std::unexpected(error(key, fmt::format("command {} missing required key {}", command_, key)));
  }
  return value;
}

Error Args::error(std::string_view key, std::string_view detail) const {
  return Error(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, detail));
}

Error Args::type_error(std::string_view key, const json::Value& found, std::string_view expected) const {
  return error(key, fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected));
}

std::string describe_json_value(const json::Value& value) {
  using Kind = json::Value::Kind;
  switch (value.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return fmt::format("boolean `{}`", value.as_bool());
    case Kind::Uint: return fmt::format("integer `{}`", value.as_u64());
    case Kind::Int: return fmt::format("integer `{}`", value.as_i64());
    case Kind::Double: return fmt::format("floating point `{}`", value.as_double());
    case Kind::String: return "string " + quote_text(value.as_string());
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "value";
}

}  // namespace tavio::app
