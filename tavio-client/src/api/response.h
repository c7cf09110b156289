#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.h"
#include "json/record.h"

namespace tavio::api {

// The envelope around nearly every answer of the service. `data` is required
// even when `success` is false, so an envelope reaches its reader only when
// its `data` decodes as T.
template <class T>
struct ApiResponse {
  bool success = false;
  T data{};
  std::optional<std::string> error;

  static constexpr std::string_view json_name = "ApiResponse";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("success", &ApiResponse::success),
        json::field("data", &ApiResponse::data),
        json::field("error", &ApiResponse::error).defaulted(),
    };
  }
};

// Decodes a complete answer body wrapped in the envelope.
template <class T>
Result<ApiResponse<T>> decode_response(std::string_view body) {
  return json::decode<ApiResponse<T>>(body);
}

// The failure of an envelope whose `success` is false: "API error: {}" with
// its `error` text, or "Unknown error" without one.
Error api_error(const std::optional<std::string>& error);

// `data` of a successful envelope, else the failure above. `error` is not
// looked at when `success` is true.
template <class T>
Result<T> take_data(ApiResponse<T>&& response) {
  if (!response.success) return fail(api_error(response.error));
  return std::move(response.data);
}

}  // namespace tavio::api
