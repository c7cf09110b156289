#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace tavio::app {

// Why a call's arguments were refused:
// "invalid args `{key}` for command `{command}`: {detail}".
struct ArgError {
  std::string text;
};

template <class T>
using ArgResult = std::expected<T, ArgError>;

// Reads the arguments of one call by their keys. Keys the command does not
// ask for are ignored; a required key must be present and not null.
class Args {
 public:
  Args(std::string_view command, const json::Value& object) : command_(command), object_(object) {}

  ArgResult<std::string> string(std::string_view key) const;
  // Absent and null both mean "not given".
  ArgResult<std::optional<std::string>> optional_string(std::string_view key) const;
  ArgResult<bool> boolean(std::string_view key) const;
  ArgResult<std::uint64_t> unsigned_integer(std::string_view key) const;
  ArgResult<std::vector<std::string>> strings(std::string_view key) const;
  // The present value of a required key, of any kind.
  ArgResult<const json::Value*> required(std::string_view key) const;

  // The refusal of the key's value for a reason of the command's own.
  ArgError error(std::string_view key, std::string_view detail) const;

 private:
  ArgError type_error(std::string_view key, const json::Value& found, std::string_view expected) const;

  std::string_view command_;
  const json::Value& object_;
};

// A value as a type mismatch names it: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string describe_json_value(const json::Value& value);

}  // namespace tavio::app
