#pragma once

#include <cstdint>
#include <span>

#include "base/error.h"
#include "shell/shell.h"

namespace tavio::app {

// The tray icon as stored in the executable: a 32 x 32 PNG, grey with alpha.
std::span<const std::uint8_t> tray_icon_png();

// Decodes the stored PNG into RGBA pixels.
Result<Image> load_tray_icon();

}  // namespace tavio::app
