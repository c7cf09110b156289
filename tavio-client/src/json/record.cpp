/*
 * Builds the phrases that decode errors put after "expected"; name "Tokens" with 4 fields gives
 * "struct Tokens with 4 elements".
 */
#include "json/record.h"

namespace tavio::json::detail {

std::string record_expectation(std::string_view name) {
  return "struct " + std::string(name);
}

std::string length_expectation(std::string_view name, std::size_t fields) {
  return record_expectation(name) + " with " + std::to_string(fields) +
         (fields == 1 ? " element" : " elements");
}

}  // namespace tavio::json::detail
