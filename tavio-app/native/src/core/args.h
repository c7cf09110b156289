#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace tavio::app {

// Reads the arguments of one call by their keys; a refusal's message is
// "invalid args `{key}` for command `{command}`: {detail}". Keys the command does not
// ask for are ignored; a required key must be present and not null.
class Args {
 public:
  Args(std::string_view command, const json::Value& object) : command_(command), object_(object) {}

  Result<std::string> string(std::string_view key) const;
  // Absent and null both mean "not given".
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::uint64_t> unsigned_integer(std::string_view key) const;
  Result<std::vector<std::string>> strings(std::string_view key) const;
  // The present value of a required key, of any kind.
  Result<const json::Value*> required(std::string_view key) const;

  // The refusal of the key's value for a reason of the command's own.
  Error error(std::string_view key, std::string_view detail) const;

 private:
  Error type_error(std::string_view key, const json::Value& found, std::string_view expected) const;

  std::string_view command_;
  const json::Value& object_;
};

// A value as a type mismatch names it: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string describe_json_value(const json::Value& value);

}  // namespace tavio::app
