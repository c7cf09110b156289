#pragma once

#include <string>

namespace tavio::app {

// 128 bits from the system's random source, as 32 lower-case hex digits;
// a secret that the page's transport shares with the page alone.
std::string random_token();

}  // namespace tavio::app
