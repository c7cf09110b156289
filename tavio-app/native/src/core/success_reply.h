#pragma once

#include "core/reply.h"

namespace tavio::app {

// The answer of a command that cannot fail.
template <class T>
Reply resolve(const T& value) {
  return Reply{true, to_json_reply(value)};
}

inline Reply resolve_null() { return Reply{true, "null"}; }

}  // namespace tavio::app
