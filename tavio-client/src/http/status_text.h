#pragma once

#include <string>

namespace tavio::http {

// "409 Conflict": the number, a blank and the standard reason phrase, or
// "<unknown status code>" for a code without one. Never the server's own
// reason line, which can say anything.
std::string status_text(long status);

}  // namespace tavio::http
