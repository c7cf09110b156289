/*
 * Checks that a record's field table decides which arguments are read, in which order and under
 * which names. Each case parses JSON text, reads it as the command `cmd`, and compares the exact
 * refusal or the members that result.
 */
#include "core/command_args.h"

#include <gtest/gtest.h>

namespace tavio::app {
namespace {

struct SourceArgs {
  std::string path;
  bool show = false;
  std::optional<std::string> expected_hash;

  static constexpr std::string_view json_name = "SourceArgs";
  static constexpr auto json_fields() {
    return std::tuple{json::field("path", &SourceArgs::path), json::field("show", &SourceArgs::show),
                      json::field("expectedHash", &SourceArgs::expected_hash)};
  }
};

Result<SourceArgs> read(std::string_view text) {
  json::Value object = json::Value::parse(text).value();
  return read_args<SourceArgs>(Args("cmd", object));
}

TEST(CommandArgsTest, TheFirstBadKeyInDeclarationOrderIsRefused) {
  struct Case {
    const char* args;
    const char* error;
  };
  // In the second row both keys are bad and `show` stands first in the text, yet `path` is refused
  // because the table lists it first. The third row shows that the member's default of false does
  // not stand in for a missing key.
  const Case cases[] = {
      {R"({})", "invalid args `path` for command `cmd`: command cmd missing required key path"},
      {R"({"show":"yes","path":1})", "invalid args `path` for command `cmd`: invalid type: integer `1`, expected a string"},
      {R"({"path":"a"})", "invalid args `show` for command `cmd`: command cmd missing required key show"},
      {R"({"path":"a","show":true,"expectedHash":2})",
       "invalid args `expectedHash` for command `cmd`: invalid type: integer `2`, expected a string"},
  };
  for (const Case& c : cases) {
    auto args = read(c.args);
    ASSERT_FALSE(args.has_value()) << c.args;
    EXPECT_EQ(args.error().message(), c.error) << c.args;
  }
}

TEST(CommandArgsTest, EveryMemberIsReadUnderItsKey) {
  // The text reverses the table's order and adds a key the table lacks, which is ignored.
  auto given = read(R"({"expectedHash":"h","show":true,"path":"/p","other":[]})");
  ASSERT_TRUE(given.has_value()) << given.error().message();
  EXPECT_EQ(given->path, "/p");
  EXPECT_TRUE(given->show);
  EXPECT_EQ(given->expected_hash, "h");

  // A null reads as an absent optional.
  auto without_hash = read(R"({"path":"/p","show":false,"expectedHash":null})");
  ASSERT_TRUE(without_hash.has_value()) << without_hash.error().message();
  EXPECT_FALSE(without_hash->show);
  EXPECT_EQ(without_hash->expected_hash, std::nullopt);
}

}  // namespace
}  // namespace tavio::app
