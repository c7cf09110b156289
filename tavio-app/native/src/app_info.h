/*
 * Holds the product's name as a constant shared by all includers.
 */
#pragma once

namespace tavio::app {

inline constexpr const char* kProductName = "Tavio";

}  // namespace tavio::app
