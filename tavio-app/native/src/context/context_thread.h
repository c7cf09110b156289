#pragma once

#include <cstddef>
#include <functional>

#include "base/error.h"
#include "context/app_context.h"

namespace tavio::app {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "create-context";

using ContextBuilder = std::function<Result<AppContext>()>;

// Runs `build` on a thread of its own (8 MiB of stack, named as above),
// runs `meanwhile` (if any) on the calling thread, and waits until the
// context thread has ended. Fails with "unable to create thread
// with 8MiB stack: {}" when the thread cannot be made, and with "The
// generated application context failed during its creation: {}" when the
// build fails or throws.
Result<AppContext> build_on_context_thread(const ContextBuilder& build, const std::function<void()>& meanwhile = {});

}  // namespace tavio::app
