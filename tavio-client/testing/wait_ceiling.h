#pragma once

#include <chrono>

namespace tavio::testing {

// How long a test waits at most for what it awaits: a readiness line, an
// answer, a state it polls for. The awaited event ends the wait, so the
// ceiling costs a working run nothing; it is generous because a loaded
// machine (CI beside other builds) can take many times the usual time.
inline constexpr std::chrono::seconds kWaitCeiling{120};

}  // namespace tavio::testing
