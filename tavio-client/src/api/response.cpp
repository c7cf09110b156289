/*
 * Builds the error for an envelope that reports no success.
 */
#include "api/response.h"

namespace tavio::api {

Error api_error(const std::optional<std::string>& error) {
  return Error("API error: " + error.value_or("Unknown error"));
}

}  // namespace tavio::api
