/*
 * Keeps one manifest as JSON text in a single row, id 1: saving encodes it and inserts or
 * overwrites that row, reading decodes it.
 */
#include "indexer/clock.h"
#include "indexer/indexer.h"
#include "json/record.h"

namespace tavio {

Result<std::optional<ChunkManifest>> Indexer::chunk_manifest() {
  auto text = TRY(conn_.query_optional("SELECT manifest_json FROM chunk_manifest WHERE id = 1",
                                   [](const db::Statement& row) { return row.text(0); }));
  if (!text) return std::nullopt;
  // Text that does not decode is an error, unlike a missing row, which gives none.
  auto manifest = TRY_CONTEXT(json::decode<ChunkManifest>(*text), "Failed to parse chunk manifest JSON");
  return manifest;
}

Result<void> Indexer::save_chunk_manifest(const ChunkManifest& manifest) {
  auto now = TRY(unix_now());
  return conn_.execute(
      "INSERT INTO chunk_manifest (id, manifest_json, updated_at) VALUES (1, ?, ?) "
      "ON CONFLICT(id) DO UPDATE SET manifest_json = excluded.manifest_json, updated_at = excluded.updated_at",
      json::encode(manifest), now);
}

}  // namespace tavio
