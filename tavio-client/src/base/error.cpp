/*
 * Follows the links from an error to its causes, outermost first, to join their messages or find
 * the last one.
 */
#include "base/error.h"

namespace tavio {

std::string Error::chain() const {
  std::string out = message_;
  for (const Error* e = cause(); e != nullptr; e = e->cause()) {
    out += ": ";
    out += e->message();
  }
  return out;
}

// The reference points into this error or its chain, so it must not outlive them.
const Error& Error::root_cause() const {
  const Error* e = this;
  while (e->cause() != nullptr) e = e->cause();
  return *e;
}

}  // namespace tavio
