/*
 * Pins the JSON form of the sign-in, refresh and status records by encoding requests to exact text
 * and decoding answers from literals. Rejected bodies are checked through tables that pair a body
 * with the expected outcome, "ok" or the decoder's message. The token tables cover both key
 * spellings, and several records are also decoded from arrays, where position takes the place of
 * the key.
 */
#include "api/auth_records.h"

#include <gtest/gtest.h>

#include "record_test_support.h"

namespace tavio::api {
namespace {

TEST(AuthRecords, RequestBodiesAreCompactAndEscaped) {
  EXPECT_EQ(json::encode(AuthRequest{"a\"b\\c@x.io", "p\xC3\xA4ss"}),
            "{\"email\":\"a\\\"b\\\\c@x.io\",\"password\":\"p\xC3\xA4ss\"}");
  EXPECT_EQ(json::encode(RefreshRequest{"r1"}), "{\"refreshToken\":\"r1\"}");
}

TEST(AuthRecords, TokenAnswerKeyFormsDecodeAlike) {
  // The third body mixes both spellings and changes the order, so neither one spelling per answer
  // nor a fixed order is required.
  for (const char* body : {
           R"({"access_token":"A","refresh_token":"R","expires_in":60,"user_id":"U"})",
           R"({"accessToken":"A","refreshToken":"R","expiresIn":60,"userId":"U"})",
           R"({"userId":"U","access_token":"A","expiresIn":60,"refreshToken":"R"})",
       }) {
    auto answer = json::decode<AuthResponse>(body);
    ASSERT_TRUE(answer) << body << ": " << answer.error().message();
    EXPECT_EQ(answer->access_token, "A");
    EXPECT_EQ(answer->refresh_token, "R");
    EXPECT_EQ(answer->expires_in, 60u);
    EXPECT_EQ(answer->user_id, "U");
  }
}

TEST(AuthRecords, TokenAnswerTable) {
  // Messages name the snake_case key even when the body used the other spelling. Both spellings
  // together are a duplicate even with equal values, and a key in neither spelling is skipped, so
  // "AccessToken" ends as a missing field. In an array, ["A","R"] is enough because the last two
  // fields are defaulted, while ["A"] lacks the required refresh token. The largest expires_in in
  // the table is 2^64 - 1, the top of the u64 range.
  expect_outcomes<AuthResponse>({
      {R"({"access_token":"A","accessToken":"A","refresh_token":"R"})", "duplicate field `access_token`"},
      {R"({"refreshToken":"R","refresh_token":"S","access_token":"A"})", "duplicate field `refresh_token`"},
      {R"({"accessToken":"A"})", "missing field `refresh_token`"},
      {R"({"refresh_token":"R"})", "missing field `access_token`"},
      {R"({"access_token":null,"refresh_token":"R"})", "invalid type: null, expected a string"},
      {R"({"AccessToken":"A","access-token":"A","refresh_token":"R"})", "missing field `access_token`"},
      {R"({"access_token":"A","refresh_token":"R","expires_in":null})", "ok"},
      {R"({"access_token":"A","refresh_token":"R","expires_in":0})", "ok"},
      {R"({"access_token":"A","refresh_token":"R","expires_in":18446744073709551615})", "ok"},
      {R"({"access_token":"A","refresh_token":"R","expires_in":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"access_token":"A","refresh_token":"R","expires_in":3600.5})", "invalid type: floating point `3600.5`"},
      {R"({"access_token":"A","refresh_token":"R","expires_in":"3600"})", "invalid type: string \"3600\""},
      {R"(["A","R"])", "ok"},
      {R"(["A"])", "invalid length 1, expected struct AuthResponse with 4 elements"},
  });
  // The field list is shared with AuthResponse, but the length message has to carry this record's
  // own json_name.
  expect_outcomes<AuthResponseData>({
      {R"(["A"])", "invalid length 1, expected struct AuthResponseData with 4 elements"},
      {R"({"access_token":"A","accessToken":"B","refresh_token":"R"})", "duplicate field `access_token`"},
  });
  auto bare = json::decode<AuthResponseData>(R"({"access_token":"A","refresh_token":"R"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->expires_in, std::nullopt);
  EXPECT_EQ(bare->user_id, std::nullopt);
}

TEST(AuthRecords, AuthErrorAndStatusTables) {
  expect_outcomes<AuthError>({
      {R"({"error":"weak_password"})", "ok"},
      {R"({"message":"too short"})", "missing field `error`"},
  });
  expect_outcomes<StatusResponse>({
      {R"({"connected":true})", "ok"},
      {R"({"connected":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({})", "missing field `connected`"},
      {R"([true])", "ok"},
      {R"([])", "invalid length 0, expected struct StatusResponse with 3 elements"},
  });
  // Unlike the token answers, this record gives user_id no second spelling, so "userId" is skipped
  // as an unknown key and the field stays empty.
  auto camel = json::decode<StatusResponse>(R"({"connected":false,"userId":"U"})");
  ASSERT_TRUE(camel);
  EXPECT_EQ(camel->user_id, std::nullopt);
  // Array elements are matched in the order of json_fields(), so reordering that list would change
  // what this body means.
  auto array = json::decode<StatusResponse>(R"([true,"U","s"])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->user_id, "U");
  EXPECT_EQ(array->subdomain, "s");
}

}  // namespace
}  // namespace tavio::api
