// Any text through the JSON reader; what it accepts must come back the same
// after writing and reading it again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "json/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = tavio::json::Value::parse(text);
  if (!value) return 0;
  for (const std::string& written : {value->write(), value->write_pretty()}) {
    auto again = tavio::json::Value::parse(written);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->write() == value->write());
  }
  return 0;
}
