/*
 * Serves files and content-security hashes from a constant table. Both lookups go through
 * find_entry, which hashes the path to one slot and then compares the stored path; get() goes on
 * to decompress the entry's bytes, while csp_hashes() uses the table's separate page index.
 * Nothing is cached or changed, so each call works on its own.
 */
#include "assets/asset_store.h"

#include <brotli/decode.h>

#include <memory>

namespace tavio::app {
namespace {

// The hash sends unknown paths to some slot as well, so only the comparison of the paths tells a
// hit from a miss. The key, pairs and entries must belong together, or stored paths are missed.
template <class Entry>
const Entry* find_entry(std::string_view path, std::uint64_t key, std::span<const Displacement> pairs,
                        std::span<const Entry> entries) {
  auto slot = path_slot(path_hashes(path, key), pairs, entries.size());
  if (!slot) return nullptr;
  const Entry& entry = entries[*slot];
  return entry.path == path ? &entry : nullptr;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetStore::get(std::string_view path) const {
  const AssetEntry* entry = find_entry(path, table_->key, table_->pairs, table_->entries);
  if (entry == nullptr) return std::nullopt;
  return brotli_decompress(entry->stored);
}

std::vector<std::string_view> AssetStore::csp_hashes(std::string_view page) const {
  std::vector<std::string_view> hashes(table_->global_hashes.begin(), table_->global_hashes.end());
  // A page without an entry of its own is no error: it gets the global hashes alone.
  if (const PageHashes* own = find_entry(page, table_->page_key, table_->page_pairs, table_->pages)) {
    hashes.insert(hashes.end(), own->hashes.begin(), own->hashes.end());
  }
  return hashes;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored) {
  constexpr std::size_t kStep = 4096;
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stored.size());
  std::uint8_t buffer[kStep];
  std::size_t offset = 0;
  for (;;) {
    // Feeds at most 4096 bytes at a time: 10000 stored bytes go in as 4096, 4096 and 1808.
    std::size_t available_in = std::min(kStep, stored.size() - offset);
    const std::uint8_t* next_in = stored.data() + offset;
    const std::uint8_t* chunk_start = next_in;
    BrotliDecoderResult result;
    // Empties the decoder into the same buffer until it stops asking for room; next_out marks how
    // much of the buffer this call filled.
    do {
      std::size_t available_out = kStep;
      std::uint8_t* next_out = buffer;
      result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                             nullptr);
      out.insert(out.end(), buffer, next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Counts what the decoder really took, which may be less than the chunk when the stream ends
    // inside it. The check for leftover bytes below relies on this.
    offset += static_cast<std::size_t>(next_in - chunk_start);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (offset != stored.size()) return std::nullopt;
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // Needs more input.
    if (offset == stored.size()) return std::nullopt;  // the stream is cut short
  }
}

}  // namespace tavio::app
