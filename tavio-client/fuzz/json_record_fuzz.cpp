// Any text through the record decoders of documents that come from the
// service or from disk; a decoded record must encode to a text that decodes
// to the same record. The first byte picks the record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "auth/token_pair.h"
#include "fuzz_check.h"
#include "json/record.h"
#include "schema/chunk_manifest.h"
#include "schema/project_structure.h"

namespace {

template <class T>
void round_trip(std::string_view text) {
  auto record = tavio::json::decode<T>(text);
  if (!record) return;
  for (const std::string& written : {tavio::json::encode(*record), tavio::json::encode_pretty(*record)}) {
    auto again = tavio::json::decode<T>(written);
    FUZZ_CHECK(again);
    FUZZ_CHECK(*again == *record);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: round_trip<tavio::ChunkManifest>(text); break;
    case 1: round_trip<tavio::ProjectStructure>(text); break;
    default: round_trip<tavio::TokenPair>(text); break;
  }
  return 0;
}
