#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavio {

struct HeadingAttributes {
  std::optional<std::string> id;
  std::vector<std::string> classes;
  std::vector<std::pair<std::string, std::string>> others;
};

// Splits "Title {#id .a key=value}" into the heading text before the braces
// and its attributes. Nothing is split when the text does not end in a
// well-formed attribute block.
std::optional<std::pair<std::string_view, HeadingAttributes>> split_heading_attributes(std::string_view text);

// ` id="..." class="..." key="..."`, escaped for an HTML attribute.
std::string render_heading_attributes(const HeadingAttributes& attributes);

}  // namespace tavio
