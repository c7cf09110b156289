/*
 * Checks how answer bodies decode into ApiResponse and how take_data splits success from failure.
 * Most tests are tables of a body and its exact error text, position included, run through
 * expect_cases. They cover the object and array forms, content after the envelope and the nesting
 * limit.
 */
#include "api/response.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

namespace tavio::api {
namespace {

// A small payload in which both fields are required. Its json_name is what appears as "struct
// Item" in the error texts.
struct Item {
  std::string name;
  std::uint64_t size = 0;

  static constexpr std::string_view json_name = "Item";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("name", &Item::name),
        json::field("size", &Item::size),
    };
  }
};

struct Case {
  std::string_view body;
  std::string_view message;  // empty: decodes
};

// Takes a half-open range. The ASSERT leaves this function when a body decodes unexpectedly, so
// later rows are then not run, while a wrong text lets the loop go on.
void expect_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    Result<ApiResponse<Item>> r = decode_response<Item>(c->body);
    if (c->message.empty()) {
      EXPECT_TRUE(r) << c->body << "\n" << (r ? "" : r.error().message());
    } else {
      ASSERT_FALSE(r) << c->body;
      EXPECT_EQ(r.error().message(), c->message) << c->body;
    }
  }
}

TEST(ApiResponse, DecodesObjectForm) {
  Result<ApiResponse<Item>> r =
      decode_response<Item>(R"({"success": true, "data": {"name": "a", "size": 3}})");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->data.name, "a");
  EXPECT_EQ(r->data.size, 3u);
  EXPECT_FALSE(r->error);

  // Puts several liberties into one body: members in another order, a null `error`, an unknown
  // member with nested content, and whitespace on both sides.
  r = decode_response<Item>(
      "\n\n{\"data\": {\"size\": 1, \"name\": \"b\"}, \"success\": true, \"error\": null, "
      "\"extra\": [1, {\"x\": null}]}\r\n\t ");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->data.name, "b");
  EXPECT_FALSE(r->error);
}

TEST(ApiResponse, FailedEnvelopeNeedsItsData) {
  Result<ApiResponse<Item>> r = decode_response<Item>(
      R"({"success": false, "error": "E", "data": {"name": "", "size": 0}})");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->error, "E");
  // take_data moves the payload out, so `r` is given up here and not read afterwards.
  Result<Item> data = take_data(*std::move(r));
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().message(), "API error: E");

  EXPECT_EQ(api_error(std::nullopt).message(), "API error: Unknown error");
}

// `success` alone decides; an error text beside it is ignored.
TEST(ApiResponse, SuccessfulEnvelopeYieldsDataWhateverItsError) {
  Result<ApiResponse<Item>> r = decode_response<Item>(
      R"({"success": true, "error": "ignored", "data": {"name": "n", "size": 9}})");
  ASSERT_TRUE(r);
  Result<Item> data = take_data(*std::move(r));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->size, 9u);
}

TEST(ApiResponse, ObjectFormFailures) {
  // Columns count from 1 and point at the last byte read: {"success": true} is 17 bytes long, and
  // the missing field is noticed at its closing brace. A repeated name is reported at the end of
  // the second name, column 27, before its value is read.
  const Case cases[] = {
      {R"({"success": true})", "missing field `data` at line 1 column 17"},
      {"{}", "missing field `success` at line 1 column 2"},
      {R"({"error": "E"})", "missing field `success` at line 1 column 14"},
      {R"({"success": false, "error": "E"})", "missing field `data` at line 1 column 32"},
      {R"({"success": true, "data": null})",
       "invalid type: null, expected struct Item at line 1 column 30"},
      {R"({"success": true, "data": "x"})",
       "invalid type: string \"x\", expected struct Item at line 1 column 29"},
      {R"({"success": true, "data": 5})",
       "invalid type: integer `5`, expected struct Item at line 1 column 27"},
      {R"({"success": "true", "data": {"name": "a", "size": 1}})",
       "invalid type: string \"true\", expected a boolean at line 1 column 18"},
      {R"({"success": true, "success": true, "data": {"name": "a", "size": 1}})",
       "duplicate field `success` at line 1 column 27"},
      {R"({"success": null, "success": true})",
       "invalid type: null, expected a boolean at line 1 column 16"},
      {R"({"Success": true, "data": {"name": "a", "size": 1}})",
       "missing field `success` at line 1 column 51"},
      {R"({"success": true, "data": {"name": "a", "size": 1}, "error": 7})",
       "invalid type: integer `7`, expected a string at line 1 column 62"},
      // The first failure deep inside `data` ends the whole decode.
      {R"({"success": true, "data": {"name": "a", "size": 1.5}, "oops")",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 51"},
      {"{\"success\": true,\n \"data\": {\"name\": \"a\"}}",
       "missing field `size` at line 2 column 22"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

TEST(ApiResponse, ArrayForm) {
  // Position replaces the names. The last element, `error`, may be absent or null because it is
  // defaulted, but `data` may not. A fourth element is refused at the column where it starts, here
  // 40.
  const Case cases[] = {
      {R"([true, {"name": "a", "size": 1}])", ""},
      {R"([false, ["a", 1], "E"])", ""},
      {R"([true, ["a", 1], null])", ""},
      {"[true]", "invalid length 1, expected struct ApiResponse with 3 elements at line 1 column 6"},
      {"[]", "invalid length 0, expected struct ApiResponse with 3 elements at line 1 column 2"},
      {R"([true, {"name": "a", "size": 1}, null, 1])", "trailing characters at line 1 column 40"},
      {R"([true, ["a"]])", "invalid length 1, expected struct Item with 2 elements at line 1 column 12"},
  };
  expect_cases(std::begin(cases), std::end(cases));

  // The table proves only that this body decodes; here the values are checked to land in the right
  // members.
  Result<ApiResponse<Item>> r = decode_response<Item>(R"([false, ["a", 1], "E"])");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->data.name, "a");
  EXPECT_EQ(r->error, "E");
}

TEST(ApiResponse, TrailingContent) {
  const Case cases[] = {
      {"\n{\"success\": true, \"data\": [\"a\", 1]}\n\n", ""},
      {R"({"success": true, "data": ["a", 1]} {"success": true, "data": ["a", 1]})",
       "trailing characters at line 1 column 37"},
      {R"({"success": true, "data": ["a", 1]}x)", "trailing characters at line 1 column 36"},
      {"{\"success\": true, \"data\": [\"a\", 1]}\n\f", "trailing characters at line 2 column 1"},
      {R"({"success": true, "data": ["a", 1])", "EOF while parsing an object at line 1 column 34"},
      {R"({"success" true})", "expected `:` at line 1 column 12"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// Nested lists inside `data`, the envelope being the first level.
std::string envelope_with_depth(int levels) {
  // The envelope's own object takes one level, so 127 levels mean 126 nested lists. `levels` must
  // be at least 1, or the count would turn negative.
  int inner = levels - 1;
  return R"({"success": true, "data": )" + std::string(inner, '[') + std::string(inner, ']') +
         "}";
}

TEST(ApiResponse, NestingLimitCountsTheEnvelope) {
  Result<ApiResponse<json::Value>> r = decode_response<json::Value>(envelope_with_depth(127));
  EXPECT_TRUE(r) << r.error().message();

  // The text before the lists is 26 bytes long, so column 153 is the 127th bracket, the one that
  // opens level 128.
  r = decode_response<json::Value>(envelope_with_depth(128));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "recursion limit exceeded at line 1 column 153");

  // A skipped value nests without limit.
  std::string skipped = std::string(200, '[') + std::string(200, ']');
  // "x" is no field of the envelope, so its 200 levels are skipped without being built and the
  // limit does not apply.
  r = decode_response<json::Value>(R"({"success": true, "x": )" + skipped + R"(, "data": 1})");
  EXPECT_TRUE(r) << r.error().message();
}

}  // namespace
}  // namespace tavio::api
