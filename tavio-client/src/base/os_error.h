#pragma once

#include <string_view>
#include <system_error>

#include "base/error.h"

// Failures of the operating system, in its own words.
namespace tavio {

// "Permission denied (os error 13)". Every one of them carries its
// std::error_code as payload, which marks a failure as local.
Error os_error(std::error_code code);
Error os_error_from_errno(int errnum);

// "{what}: Permission denied".
Error os_error(std::string_view what, int errnum);

}  // namespace tavio
