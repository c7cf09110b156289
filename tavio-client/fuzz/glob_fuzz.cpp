// Any pattern and path through the glob compiler; matching the path as bytes
// and as code points must agree. The input is "pattern\npath".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "schema/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\n');
  if (split == std::string_view::npos) return 0;
  auto glob = tavio::Glob::compile(input.substr(0, split));
  if (!glob) return 0;
  std::string_view path = input.substr(split + 1);
  FUZZ_CHECK(glob->matches(path) == glob->matches(tavio::decode_utf8(path)));
  return 0;
}
