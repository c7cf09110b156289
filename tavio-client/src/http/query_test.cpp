/*
 * Checks percent-encoding against a table of inputs and exact outputs.
 */
#include "http/query.h"

#include <gtest/gtest.h>

namespace tavio::http {
namespace {

TEST(PercentEncode, Table) {
  // The inputs are std::string, so the last row can hold a NUL, given with its length of 2.
  const std::pair<std::string, std::string> cases[] = {
      {"blog/my post.html", "blog%2Fmy%20post.html"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
      {"a+b&c=d?e#f%", "a%2Bb%26c%3Dd%3Fe%23f%25"},
      {std::string("\0\xFF", 2), "%00%FF"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(percent_encode(input), expected) << input;
}

}  // namespace
}  // namespace tavio::http
