/*
 * Pins the exact text given for known and unknown status codes.
 */
#include "http/status_text.h"

#include <gtest/gtest.h>

namespace tavio::http {
namespace {

TEST(StatusText, StandardPhrasesAndUnknownCodes) {
  // 203 is spelled without a hyphen. 306 and 599 have no phrase, yet the number still comes first,
  // so the code is not lost.
  const std::pair<long, std::string> cases[] = {
      {200, "200 OK"},
      {203, "203 Non Authoritative Information"},
      {401, "401 Unauthorized"},
      {409, "409 Conflict"},
      {418, "418 I'm a teapot"},
      {500, "500 Internal Server Error"},
      {511, "511 Network Authentication Required"},
      {306, "306 <unknown status code>"},
      {599, "599 <unknown status code>"},
  };
  for (const auto& [status, expected] : cases) EXPECT_EQ(status_text(status), expected);
}

}  // namespace
}  // namespace tavio::http
