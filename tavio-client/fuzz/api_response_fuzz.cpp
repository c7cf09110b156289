// Answer bodies of the service through the envelope decoder. A body that
// fails names a place inside it; a body that decodes writes out as a text
// that decodes and writes out to the same text, and its `data` is handed on
// exactly when `success` is true. The first byte picks the answer record.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/auth_records.h"
#include "api/response.h"
#include "api/source_records.h"
#include "api/sync_records.h"
#include "fuzz_check.h"
#include "json/record.h"

namespace {

std::size_t number_at(std::string_view text, std::size_t at) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  FUZZ_CHECK(error == std::errc() && end != text.data() + at);
  return value;
}

// "... at line L column C", L counted from 1 and C in bytes, within the body.
void check_place(std::string_view message, std::string_view body) {
  const std::size_t at = message.rfind(" at line ");
  FUZZ_CHECK(at != std::string_view::npos);
  const std::size_t column_at = message.find(" column ", at);
  FUZZ_CHECK(column_at != std::string_view::npos);
  const std::size_t line = number_at(message, at + 9);
  const std::size_t column = number_at(message, column_at + 8);
  FUZZ_CHECK(line >= 1);
  std::size_t line_start = 0;
  for (std::size_t n = 1; n < line; ++n) {
    line_start = body.find('\n', line_start);
    FUZZ_CHECK(line_start != std::string_view::npos);
    ++line_start;
  }
  const std::size_t line_end = std::min(body.find('\n', line_start), body.size());
  FUZZ_CHECK(column <= line_end - line_start);
}

template <class T>
void answer(std::string_view body) {
  auto response = tavio::api::decode_response<T>(body);
  if (!response) {
    check_place(response.error().message(), body);
    return;
  }
  const std::string written = tavio::json::encode(*response);
  auto again = tavio::api::decode_response<T>(written);
  FUZZ_CHECK(again);
  FUZZ_CHECK(tavio::json::encode(*again) == written);

  const bool success = response->success;
  const std::string data = tavio::json::encode(response->data);
  const auto error = response->error;
  auto taken = tavio::api::take_data(std::move(*response));
  FUZZ_CHECK(taken.has_value() == success);
  if (taken) {
    FUZZ_CHECK(tavio::json::encode(*taken) == data);
  } else {
    FUZZ_CHECK(taken.error().message() == "API error: " + error.value_or("Unknown error"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      answer<tavio::api::ManifestResponse>(body);
      break;
    case 1:
      answer<tavio::api::BatchResponse>(body);
      break;
    case 2:
      answer<tavio::api::ReverseMapResponse>(body);
      break;
    default:
      answer<tavio::api::AuthResponseData>(body);
      break;
  }
  return 0;
}
