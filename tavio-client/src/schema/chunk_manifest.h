#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "json/record.h"

// The service's map from generated page elements to the source ranges they
// were rendered from. The client keeps `version`, `buildId` and `builtAt` as
// received; read with json::decode, written with json::encode.
namespace tavio {

// Bytes [start, end) of one source file. Reading checks no relation between
// the fields; users clamp what they rely on.
struct ChunkInfo {
  std::string file;  // a file key
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string content;  // the Markdown of that range

  static constexpr std::string_view json_name = "ChunkInfo";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("file", &ChunkInfo::file),
        json::field("start", &ChunkInfo::start),
        json::field("end", &ChunkInfo::end),
        json::field("content", &ChunkInfo::content),
    };
  }

  friend bool operator==(const ChunkInfo&, const ChunkInfo&) = default;
};

struct ChunkManifest {
  std::uint32_t version = 0;
  std::string buildId;
  std::string builtAt;
  std::unordered_map<std::string, ChunkInfo> chunks;  // by element id

  static constexpr std::string_view json_name = "ChunkManifest";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("version", &ChunkManifest::version),
        json::field("buildId", &ChunkManifest::buildId),
        json::field("builtAt", &ChunkManifest::builtAt),
        json::field("chunks", &ChunkManifest::chunks),
    };
  }

  friend bool operator==(const ChunkManifest&, const ChunkManifest&) = default;
};

}  // namespace tavio
