/*
 * Turns system error codes into Error values that hold a readable text and, as payload, the code
 * itself, so callers can still examine it.
 */
#include "base/os_error.h"

#include <fmt/format.h>

namespace tavio {

Error os_error(std::error_code code) {
  return Error::with_payload(fmt::format("{} (os error {})", code.message(), code.value()), code);
}

Error os_error_from_errno(int errnum) { return os_error(std::error_code(errnum, std::system_category())); }

Error os_error(std::string_view what, int errnum) {
  std::error_code code(errnum, std::generic_category());
  return Error::with_payload(fmt::format("{}: {}", what, code.message()), code);
}

}  // namespace tavio
