/*
 * Defines plain records whose JSON shape is described by json_fields(), plus a hand-written
 * encoder for the one type whose keys depend on its contents. Outgoing operations are built with
 * the put and remove factories, collected in a BatchRequest and encoded; the answer types are
 * filled by the decoder. A record can also arrive as a JSON array, and then the order inside
 * json_fields() is the order of the elements, so reordering a list changes what is read. Fields
 * marked defaulted() may be left off the end of that array.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.h"

// Bodies and answers of the upload batch, the single-file deletion and the
// paged remote manifest.
namespace tavio::api {

// One operation of a batch: a put ("op", "id", "path", "size", "hash") or a
// delete ("op", "id", "path").
struct BatchOperation {
  enum class Op { Put, Delete };
  // Alone decides which JSON form Codec<BatchOperation>::write produces; size and hash are not
  // consulted for the choice.
  Op op = Op::Put;
  std::string id;
  std::string path;
  // Signed and not range-checked here: a put made with -1 is sent as "size":-1.
  std::int64_t size = 0;
  std::string hash;

  // The braces fill the members by position, so they depend on the declaration order op, id, path,
  // size, hash. Swapping id and path there would still compile, as both are strings.
  static BatchOperation put(std::string id, std::string path, std::int64_t size, std::string hash) {
    return {Op::Put, std::move(id), std::move(path), size, std::move(hash)};
  }
  // The 0 and the empty hash only fill the struct; the encoder leaves both keys out for a delete.
  static BatchOperation remove(std::string id, std::string path) { return {Op::Delete, std::move(id), std::move(path), 0, {}}; }
};

struct BatchRequest {
  std::vector<BatchOperation> operations;

  static constexpr std::string_view json_name = "BatchRequest";
  static constexpr auto json_fields() { return std::tuple{json::field("operations", &BatchRequest::operations)}; }
};

struct BatchResult {
  std::string id;
  std::string path;
  std::string status;  // "uploaded", "unchanged", "error", or whatever the service says
  std::optional<std::string> upload_url;
  std::optional<std::string> upload_id;
  std::optional<std::string> hash;
  std::optional<std::string> error;

  // Shows up in decoding errors, as in "expected struct BatchResult with 7 elements".
  static constexpr std::string_view json_name = "BatchResult";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("id", &BatchResult::id),
        json::field("path", &BatchResult::path),
        json::field("status", &BatchResult::status),
        json::field("upload_url", &BatchResult::upload_url).defaulted(),
        json::field("upload_id", &BatchResult::upload_id).defaulted(),
        json::field("hash", &BatchResult::hash).defaulted(),
        json::field("error", &BatchResult::error).defaulted(),
    };
  }
};

struct BatchStats {
  // The 32-bit width is enforced on decoding: 4294967295 fits, while 4294967296 and -1 are errors
  // instead of wrapping.
  std::uint32_t uploaded = 0;
  std::uint32_t unchanged = 0;
  std::uint32_t deleted = 0;
  std::uint32_t errors = 0;

  static constexpr std::string_view json_name = "BatchStats";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("uploaded", &BatchStats::uploaded),
        json::field("unchanged", &BatchStats::unchanged),
        json::field("deleted", &BatchStats::deleted),
        json::field("errors", &BatchStats::errors),
    };
  }
};

struct BatchResponse {
  // One malformed element fails the whole answer, so no partial list of results is returned.
  std::vector<BatchResult> results;
  BatchStats stats;

  static constexpr std::string_view json_name = "BatchResponse";
  static constexpr auto json_fields() {
    return std::tuple{json::field("results", &BatchResponse::results), json::field("stats", &BatchResponse::stats)};
  }
};

// Body of POST /api/sync/delete.
struct DeleteFileRequest {
  std::string path;

  static constexpr std::string_view json_name = "DeleteFileRequest";
  static constexpr auto json_fields() { return std::tuple{json::field("path", &DeleteFileRequest::path)}; }
};

// The answer of the single-file deletion. The bulk deletions answer with a
// different record of the same service name (bulk::DeleteResponse).
namespace file {
struct DeleteResponse {
  std::string status;
  std::string key;

  static constexpr std::string_view json_name = "DeleteResponse";
  static constexpr auto json_fields() {
    return std::tuple{json::field("status", &DeleteResponse::status), json::field("key", &DeleteResponse::key)};
  }
};
}  // namespace file

struct ManifestEntry {
  std::string path;
  // Decoding accepts negative sizes, so code that needs a real length has to check the range
  // itself.
  std::int64_t size = 0;
  std::optional<std::string> sha256;
  std::optional<std::int64_t> uploadedAt;
  std::optional<std::string> contentType;

  static constexpr std::string_view json_name = "ManifestEntry";
  static constexpr auto json_fields() {
    // The optional fields lack defaulted(). As object keys they may be absent or null, but the
    // array form needs all five elements, with null for an empty one; ["/a",1,null,null] fails
    // with length 4.
    return std::tuple{
        json::field("path", &ManifestEntry::path),
        json::field("size", &ManifestEntry::size),
        json::field("sha256", &ManifestEntry::sha256),
        json::field("uploadedAt", &ManifestEntry::uploadedAt),
        json::field("contentType", &ManifestEntry::contentType),
    };
  }
};

// One page of the remote manifest.
struct ManifestResponse {
  std::vector<ManifestEntry> files;
  // Decoded independently of truncated: {"files":[],"truncated":true} gives true with no cursor,
  // so a loop over pages must cope with that pair.
  std::optional<std::string> cursor;
  // Stays false when the key is absent, but an explicit null is an error because this is a plain
  // bool.
  bool truncated = false;

  static constexpr std::string_view json_name = "ManifestResponse";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("files", &ManifestResponse::files),
        json::field("cursor", &ManifestResponse::cursor).defaulted(),
        json::field("truncated", &ManifestResponse::truncated).defaulted(),
    };
  }
};

}  // namespace tavio::api

namespace tavio::json {

// The two forms share "op", "id" and "path"; only a put has size and hash.
template <>
struct Codec<api::BatchOperation> {
  // Writes the keys in the fixed order op, id, path, size, hash. This specialisation has no read
  // function, so it covers encoding only.
  static void write(Writer& w, const api::BatchOperation& op) {
    const bool put = op.op == api::BatchOperation::Op::Put;
    w.begin_object();
    w.key("op");
    w.string(put ? "put" : "delete");
    w.key("id");
    w.string(op.id);
    w.key("path");
    w.string(op.path);
    // The test is on the kind, not on the values, so a put with an empty hash still sends
    // "hash":"".
    if (put) {
      w.key("size");
      w.integer(op.size);
      w.key("hash");
      w.string(op.hash);
    }
    w.end_object();
  }
};

}  // namespace tavio::json
