/*
 * Feeds JSON texts through the parser and decode_local_source_updates, then compares either the
 * outcome text or the decoded records. The table covers both element forms and the precedence of
 * errors; the second test covers order and values.
 */
#include "api/local_source_update.h"

#include <gtest/gtest.h>

namespace tavio::api {
namespace {

// Reduces a decode to "ok" or its error text, so that a table row needs a single string
// comparison.
std::string outcome(std::string_view updates_json) {
  auto value = json::Value::parse(updates_json);
  EXPECT_TRUE(value) << updates_json;
  auto decoded = decode_local_source_updates(*value);
  return decoded ? "ok" : decoded.error().message();
}

TEST(LocalSourceUpdates, Table) {
  // Some rows hold two faults to pin which is reported: [[1]] is too short as well, yet the type
  // wins. The last row shows that a good first element does not rescue the list.
  const std::pair<std::string, std::string> cases[] = {
      {R"([])", "ok"},
      {R"([{"path":"a","elementId":"e","newContent":"n","originalContent":"o","extra":null}])", "ok"},
      {R"([["a","e","n","o"]])", "ok"},
      {R"({})", "invalid type: map, expected a sequence"},
      {R"([{}])", "missing field `path`"},
      {R"([{"path":"a","elementId":"e","newContent":"n"}])", "missing field `originalContent`"},
      {R"([{"path":1,"elementId":"e"}])", "invalid type: integer `1`, expected a string"},
      // Members are looked at in byte order of their names: elementId first.
      {R"([{"path":1,"elementId":5}])", "invalid type: integer `5`, expected a string"},
      {R"([["a","e","n"]])", "invalid length 3, expected struct LocalSourceUpdate with 4 elements"},
      {R"([["a","e","n","o","x"]])", "invalid length 5, expected fewer elements in array"},
      {R"([[1]])", "invalid type: integer `1`, expected a string"},
      {R"([null])", "invalid type: null, expected struct LocalSourceUpdate"},
      {R"([["a","e","n","o"],"x"])", "invalid type: string \"x\", expected struct LocalSourceUpdate"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(outcome(input), expected) << input;
}

TEST(LocalSourceUpdates, KeepsOrderAndValues) {
  // The object lists its members in reverse, so a decoder that went by position would swap the
  // values. The array form has no names and must go by position.
  auto value = json::Value::parse(R"([{"originalContent":"o","newContent":"n","elementId":"e","path":"a"},["b","f","m","p"]])");
  ASSERT_TRUE(value);
  auto decoded = decode_local_source_updates(*value);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_EQ((*decoded)[0], (LocalSourceUpdate{"a", "e", "n", "o"}));
  EXPECT_EQ((*decoded)[1], (LocalSourceUpdate{"b", "f", "m", "p"}));
}

}  // namespace
}  // namespace tavio::api
