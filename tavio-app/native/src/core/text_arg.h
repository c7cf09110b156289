#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.h"

namespace tavio::app {

// An argument key given as a template argument: TextArg<"path">.
template <std::size_t N>
struct ArgKey {
  // Implicit, so that a string literal names the key.
  constexpr ArgKey(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
  char chars[N];
};

// The arguments of a command that takes one text, under `Key`.
template <ArgKey Key>
struct TextArg {
  std::string text;

  static constexpr std::string_view json_name = "TextArg";
  static constexpr auto json_fields() { return std::tuple{json::field(Key.view(), &TextArg::text)}; }
};

}  // namespace tavio::app
