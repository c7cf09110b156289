#pragma once

#include <string_view>
#include <system_error>

#include "base/error.h"

// Failures of the operating system, in its own words.
namespace tavio {

// "Permission denied (os error 13)".
Error os_error(std::error_code code);
Error os_error_from_errno(int errnum);

// "{what}: Permission denied", carrying the std::error_code as its payload.
Error os_error(std::string_view what, int errnum);

}  // namespace tavio
