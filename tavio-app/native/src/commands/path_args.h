#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "json/record.h"

namespace tavio::app {

// The arguments of a command that takes one path.
struct PathArgs {
  std::string path;

  static constexpr std::string_view json_name = "PathArgs";
  static constexpr auto json_fields() { return std::tuple{json::field("path", &PathArgs::path)}; }
};

}  // namespace tavio::app
