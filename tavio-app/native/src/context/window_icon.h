#pragma once

#include <cstdint>
#include <span>

namespace tavio::app {

// Pixels as red, green, blue, alpha bytes, rows top to bottom, no gaps.
struct RgbaImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The window's icon: the application icon at 16 x 16 (icons/16x16.png),
// constant data that the build writes from that file.
RgbaImage default_window_icon();

}  // namespace tavio::app
