#pragma once

namespace tavio::app {

inline constexpr const char* kProductName = "Tavio";

// The service's host for custom-domain CNAME records, set at build time
// (CMake: TAVIO_DEFAULT_CNAME_TARGET).
inline constexpr const char* kDefaultCnameTarget = TAVIO_DEFAULT_CNAME_TARGET;

}  // namespace tavio::app
