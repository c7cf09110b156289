#pragma once

#include <string>

namespace tavio::json {

// The shortest text that reads back as `d`, always with a fraction or an
// exponent so that it reads back as a floating-point number.
std::string double_text(double d);

}  // namespace tavio::json
