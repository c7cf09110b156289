#pragma once

#include <functional>
#include <string>

#include "json/value.h"

namespace tavio::app {

// The answer to one call of the page: resolved (`ok`) or rejected, with a
// compact JSON text either way.
struct Reply {
  bool ok = false;
  std::string json;

  friend bool operator==(const Reply&, const Reply&) = default;
};

// One command call of the page: its name, its argument object and the
// channel its answer goes back on. Whoever takes an invocation over answers
// it exactly once, from any thread.
struct Invocation {
  std::string command;
  json::Value args;
  std::function<void(Reply)> respond;
};

}  // namespace tavio::app
