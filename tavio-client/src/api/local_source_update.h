#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace tavio::api {

// One page edit to be written back into a local source file: the `updates`
// argument of the local reverse-map command, one element each.
struct LocalSourceUpdate {
  std::string path;
  std::string elementId;
  std::string newContent;
  std::string originalContent;

  friend bool operator==(const LocalSourceUpdate&, const LocalSourceUpdate&) = default;
};

// Decodes the already parsed `updates` argument: an array whose elements are
// objects (members looked at in byte order of their names) or arrays of the
// four strings. The first bad element fails the whole list; the texts carry
// no position.
Result<std::vector<LocalSourceUpdate>> decode_local_source_updates(const json::Value& updates);

}  // namespace tavio::api
