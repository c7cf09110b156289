/*
 * Checks parsing, writing and building of Value from the outside, mostly by comparing exact text.
 * Failure cases pin both the message and its line and column, while success cases look at kinds,
 * order and contents. Several tests parse what was just written, so reader and writer are held to
 * each other.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <string>

namespace tavio::json {
namespace {

// Returns a fixed word on success, so a text that is wrongly accepted shows up as a message
// mismatch and error() is never asked of a good result.
std::string parse_failure(std::string_view text) {
  Result<Value> v = Value::parse(text);
  if (v) return "parsed";
  return v.error().message();
}

TEST(ValueParse, SyntaxErrorsCarryTheirPlace) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n ", "EOF while parsing a value at line 2 column 1"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12g4")", "invalid escape at line 1 column 6"},
      {R"("\ud800")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\udc00")", "invalid unicode code point at line 1 column 7"},
      {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"tru e", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"+1", "expected value at line 1 column 1"},
      {"[1]\n\n  x", "trailing characters at line 3 column 3"},
      {"{} {}", "trailing characters at line 1 column 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_failure(c.text), c.message) << c.text;
  }
}

TEST(ValueParse, KeepsNumberKindsStringsAndMemberOrder) {
  // The first two numbers are the extremes of u64 and i64, so each fits only the kind expected for
  // it. Keys are deliberately not in alphabetical order, so sorting would show.
  Result<Value> v = Value::parse(
      " {\"z\":18446744073709551615,\"a\":-9223372036854775808,\"m\":1.5,\"e\":2e2,"
      "\"s\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\xE2\x82\xAC\",\"n\":null,"
      "\"t\":[true,false,{}]}\r\n");
  ASSERT_TRUE(v) << v.error().message();
  const Value::Object& o = v->as_object();
  // Stops the test here on a wrong count, since the checks below index up to o[5].
  ASSERT_EQ(o.size(), 7u);
  EXPECT_EQ(o[0].key, "z");
  EXPECT_EQ(o[0].value.kind(), Value::Kind::Uint);
  EXPECT_EQ(o[0].value.as_u64(), UINT64_MAX);
  EXPECT_EQ(o[1].value.kind(), Value::Kind::Int);
  EXPECT_EQ(o[1].value.as_i64(), INT64_MIN);
  EXPECT_EQ(o[2].value.kind(), Value::Kind::Double);
  // 2e2 is a whole number, but its exponent makes it a double, which is why it is written back as
  // 200.0 below.
  EXPECT_EQ(o[3].value.kind(), Value::Kind::Double);
  EXPECT_EQ(o[3].value.as_double(), 200.0);
  EXPECT_EQ(o[4].value.as_string(), "\"\\/\b\f\n\r\t\u00e9\U0001F600\u20AC");
  EXPECT_TRUE(o[5].value.is_null());
  EXPECT_EQ(v->write(),
            "{\"z\":18446744073709551615,\"a\":-9223372036854775808,\"m\":1.5,\"e\":200.0,"
            "\"s\":\"\\\"\\\\/\\b\\f\\n\\r\\t\u00e9\U0001F600\u20AC\",\"n\":null,"
            "\"t\":[true,false,{}]}");
}

TEST(ValueParse, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  Value v = *Value::parse(R"({"a":1,"b":2,"a":3,"c":4,"b":5})");
  EXPECT_EQ(v.write(), R"({"a":3,"b":5,"c":4})");
}

TEST(ValueParse, NestingLimit) {
  // Each level of brackets is one more nested read, so the depth limit also bounds the stack used.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(Value::parse(nested(127)));
  EXPECT_EQ(parse_failure(nested(128)), "recursion limit exceeded at line 1 column 128");
  // The same position as for 128 levels shows that reading stops at the first bracket past the
  // limit, however many follow.
  EXPECT_EQ(parse_failure(std::string(100000, '[')),
            "recursion limit exceeded at line 1 column 128");
}

TEST(ValueWrite, EscapesAndNumbers) {
  Value v = Value::array();
  v.push_back(std::string("q\"b\\c\x01\x1f\x7f/\u00fc", 11));
  v.push_back(-1);
  v.push_back(0u);
  v.push_back(0.1);
  v.push_back(1e300);
  v.push_back(-0.0);
  // Infinity is written as null, so the array does not survive a round trip unchanged. The last
  // check therefore compares two parsed texts and not the parsed text with v.
  v.push_back(std::numeric_limits<double>::infinity());
  EXPECT_EQ(v.write(),
            "[\"q\\\"b\\\\c\\u0001\\u001f\x7f/\u00fc\",-1,0,0.1,1e+300,-0.0,null]");
  EXPECT_EQ(*Value::parse(v.write()), *Value::parse("[\"q\\\"b\\\\c\\u0001\\u001f\x7f/\u00fc\",-1,0,0.1,1e300,-0.0,null]"));
}

TEST(ValueWrite, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  Value v = Value::object();
  // 0xE9 starts a multi-byte sequence in UTF-8, but a dot follows it, so this one byte becomes
  // U+FFFD, written as EF BF BD.
  v["path"] = std::string("/site/caf\xE9.md");
  EXPECT_EQ(v.write(), "{\"path\":\"/site/caf\xEF\xBF\xBD.md\"}");
  // The parser rejects malformed UTF-8, so this passes only because the byte was replaced.
  EXPECT_TRUE(Value::parse(v.write()));
}

TEST(ValueWrite, PrettyLayout) {
  Value v = Value::object();
  // The literal selects the const char* constructor; without it the pointer would convert to bool.
  v["name"] = "site";
  v["empty_object"] = Value::object();
  v["empty_list"] = Value::array();
  // v["list"] is first appended as null, and push_back then turns it into an array.
  v["list"].push_back(1);
  v["list"].push_back(Value::object());
  v["list"].as_array().back()["k"] = nullptr;
  EXPECT_EQ(v.write_pretty(),
            "{\n"
            "  \"name\": \"site\",\n"
            "  \"empty_object\": {},\n"
            "  \"empty_list\": [],\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"k\": null\n"
            "    }\n"
            "  ]\n"
            "}");
  // Holds because the layout whitespace carries no data and 1 is a Uint both as built and as
  // parsed.
  EXPECT_EQ(*Value::parse(v.write_pretty()), v);
}

TEST(Value, BuildingAndLookup) {
  Value v;
  v["a"] = 1;
  v["b"]["c"] = true;
  // Assigning to an existing member changes its value and kind but not its place, so "a" is still
  // written first.
  v["a"] = "replaced";
  EXPECT_EQ(v.write(), R"({"a":"replaced","b":{"c":true}})");
  ASSERT_NE(v.find("b"), nullptr);
  EXPECT_TRUE(v.find("b")->find("c")->as_bool());
  EXPECT_EQ(v.find("missing"), nullptr);
  EXPECT_EQ(Value(5).find("a"), nullptr);
  // A signed 5 and an unsigned 5 are both stored as Uint and so are equal, whereas 5.0 is another
  // kind.
  EXPECT_EQ(Value(5), Value(std::uint64_t{5}));
  EXPECT_NE(Value(5), Value(5.0));
}

}  // namespace
}  // namespace tavio::json
