#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/record.h"

namespace tavio::api {

// "ok" when the body decodes as T, else the decode error's text.
template <class T>
std::string decode_outcome(std::string_view body) {
  auto decoded = json::decode<T>(body);
  return decoded ? "ok" : decoded.error().message();
}

// One body and the expected outcome: "ok", or the start of the error text,
// which must end in the position of the failure.
struct DecodeCase {
  std::string body;
  std::string expected;
};

template <class T>
void expect_outcomes(std::initializer_list<DecodeCase> cases) {
  for (const auto& c : cases) {
    const std::string outcome = decode_outcome<T>(c.body);
    if (c.expected == "ok") {
      EXPECT_EQ(outcome, "ok") << T::json_name << " " << c.body;
    } else {
      EXPECT_TRUE(outcome.starts_with(c.expected) && outcome.find(" at line ") != std::string::npos)
          << T::json_name << " " << c.body << "\n  got: " << outcome << "\n  expected: " << c.expected;
    }
  }
}

}  // namespace tavio::api
