#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "assets/perfect_hash.h"

// The web interface's files, stored in the executable as brotli streams and
// found by path through a perfect-hash index, with the content-security
// hashes the build computed.
namespace tavio::app {

struct AssetEntry {
  std::string_view path;                // "/index.html": "/" and the path in the build output
  std::span<const std::uint8_t> stored;  // one brotli stream
};

struct PageHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

// Constant data, laid out by the build in slot order.
struct AssetTable {
  std::uint64_t key = 0;
  std::span<const Displacement> pairs{};
  std::span<const AssetEntry> entries{};
  // "'sha256-<base64>'" of each script the page loads.
  std::span<const std::string_view> global_hashes{};
  // Per page, indexed like the entries.
  std::uint64_t page_key = 0;
  std::span<const Displacement> page_pairs{};
  std::span<const PageHashes> pages{};
};

// The table of the web build, compiled into the program.
const AssetTable& embedded_asset_table();

// Read-only; any thread may use it at any time.
class AssetStore {
 public:
  explicit AssetStore(const AssetTable& table) : table_(&table) {}

  // The content of the file at `path` (compared byte for byte), decompressed
  // afresh; none when it is not stored or does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;

  // Every entry with its stored (compressed) bytes, in slot order.
  std::span<const AssetEntry> entries() const { return table_->entries; }

  // The global hashes, then those of the page.
  std::vector<std::string_view> csp_hashes(std::string_view page) const;

 private:
  const AssetTable* table_;
};

// A whole brotli stream, through 4 KiB buffers; none on any error,
// including bytes left over after the stream's end.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored);

}  // namespace tavio::app
