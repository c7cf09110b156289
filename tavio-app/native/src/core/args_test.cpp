/*
 * Checks the readers of Args on small JSON objects and compares refusal messages word for word.
 * Required strings get a table of wrong inputs; the other tests cover values that must pass, a
 * boolean given as text, and the optional string.
 */
#include "core/args.h"

#include <gtest/gtest.h>

namespace tavio::app {
namespace {

// EXPECT is used because ASSERT needs a void function; after a parse failure the test is marked
// failed and goes on with a default value.
json::Value parse(std::string_view text) {
  auto value = json::Value::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::Value();
}

TEST(ArgsTest, RequiredStringRefusals) {
  struct Case {
    const char* args;
    const char* error;
  };
  // Keys match by case, so "Path" counts as missing. A null counts as present and fails on its
  // type instead.
  const Case cases[] = {
      {R"({})", "invalid args `path` for command `select_folder`: command select_folder missing required key path"},
      {R"({"Path":"/x"})",
       "invalid args `path` for command `select_folder`: command select_folder missing required key path"},
      {R"({"path":null})", "invalid args `path` for command `select_folder`: invalid type: null, expected a string"},
      {R"({"path":7})",
       "invalid args `path` for command `select_folder`: invalid type: integer `7`, expected a string"},
      {R"({"path":-7})",
       "invalid args `path` for command `select_folder`: invalid type: integer `-7`, expected a string"},
      {R"({"path":true})",
       "invalid args `path` for command `select_folder`: invalid type: boolean `true`, expected a string"},
      {R"({"path":["a"]})", "invalid args `path` for command `select_folder`: invalid type: sequence, expected a string"},
      {R"({"path":{}})", "invalid args `path` for command `select_folder`: invalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    // The object needs a name because Args refers to it; the temporary Args may go, since the
    // result holds its own string.
    json::Value object = parse(c.args);
    auto path = Args("select_folder", object).string("path");
    ASSERT_FALSE(path.has_value()) << c.args;
    EXPECT_EQ(path.error().message(), c.error) << c.args;
  }
}

TEST(ArgsTest, PresentValuesAreRead) {
  // An empty string and false are values, not absences, and the extra key is ignored.
  json::Value object = parse(R"({"path":"","show":false,"unused":1})");
  Args args("any", object);
  EXPECT_EQ(args.string("path").value(), "");
  EXPECT_EQ(args.boolean("show").value(), false);
}

TEST(ArgsTest, BooleanGivenAsStringIsRefused) {
  json::Value object = parse(R"({"show":"true"})");
  auto show = Args("set_show_debug_logs", object).boolean("show");
  ASSERT_FALSE(show.has_value());
  EXPECT_EQ(show.error().message(),
            "invalid args `show` for command `set_show_debug_logs`: invalid type: string \"true\", expected a boolean");
}

TEST(ArgsTest, OptionalStringAbsentOrNullIsNone) {
  // Both texts must succeed with nullopt, not fail as they would for a required string.
  for (const char* text : {R"({})", R"({"expectedHash":null})"}) {
    json::Value object = parse(text);
    auto hash = Args("write_source_file", object).optional_string("expectedHash");
    ASSERT_TRUE(hash.has_value()) << text;
    EXPECT_EQ(*hash, std::nullopt) << text;
  }
  json::Value given = parse(R"({"expectedHash":"ab12"})");
  EXPECT_EQ(Args("write_source_file", given).optional_string("expectedHash").value(), "ab12");
  // A present value of another kind is refused in the same words as for a required key.
  json::Value wrong = parse(R"({"expectedHash":1.5})");
  EXPECT_EQ(Args("write_source_file", wrong).optional_string("expectedHash").error().message(),
            "invalid args `expectedHash` for command `write_source_file`: invalid type: floating point `1.5`, "
            "expected a string");
}

}  // namespace
}  // namespace tavio::app
