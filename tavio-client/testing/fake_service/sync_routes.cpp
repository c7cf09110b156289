/*
 * Answers the sync requests: batches of puts and deletes, the uploads that follow, single deletes
 * and a paged listing. A put in a batch only records a pending upload and returns its address; the
 * PUT to that address stores the file and uses the address up, after which the listing shows it.
 * The handlers check the request first, then hold the state's lock while they work on the files.
 */
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>

#include "fake_service/answers.h"
#include "fake_service/state.h"
#include "json/writer.h"

namespace tavio::testing::fake {

namespace {

// Each operation of a batch adds to exactly one count. `uploaded` counts the addresses given out,
// not the files that arrived.
struct BatchStats {
  int uploaded = 0;
  int unchanged = 0;
  int deleted = 0;
  int errors = 0;
};

// Echoes the operation's id and path so that the client can match the result to it; one that is
// missing or not a string becomes "".
json::Value result_of(const json::Value& operation, std::string_view status) {
  json::Value result;
  result["id"] = string_member(operation, "id").value_or("");
  result["path"] = string_member(operation, "path").value_or("");
  result["status"] = status;
  return result;
}

// The error belongs to this one operation: the batch goes on and still answers with success.
json::Value batch_error(const json::Value& operation, std::string_view message, BatchStats& stats) {
  ++stats.errors;
  json::Value result = result_of(operation, "error");
  result["error"] = message;
  return result;
}

// A put of content the service already holds is "unchanged"; any other put
// gets an upload address on this server, good for one PUT.
json::Value batch_put(State& state, const Caller& caller, const json::Value& operation, BatchStats& stats)
    REQUIRES(state.mutex) {
  auto path = string_member(operation, "path");
  auto hash = string_member(operation, "hash");
  const json::Value* size = operation.find("size");
  // The size has to be a number, but its value plays no part in the answer.
  if (!path || !hash || size == nullptr || !size->is_number()) {
    return batch_error(operation, "put needs path, size and hash", stats);
  }
  const auto& files = state.files_of(caller.user_id);
  auto stored = files.find(*path);
  // Compares with the hash recorded for the same path; equal content under another path still
  // needs an upload.
  if (stored != files.end() && stored->second.sha256 == *hash) {
    ++stats.unchanged;
    return result_of(operation, "unchanged");
  }
  // The hash is kept with the pending upload, for a PUT that brings no hash header.
  std::string upload_id = state.issue_upload(caller.user_id, *path, *hash);
  ++stats.uploaded;
  json::Value result = result_of(operation, "uploaded");
  result["upload_url"] = state.base_url + std::string(kUploadPrefix) + upload_id;
  result["upload_id"] = upload_id;
  result["hash"] = *hash;
  return result;
}

// A path that holds no file counts as deleted too, unlike in delete_file, which tells the two
// apart.
json::Value batch_delete(State& state, const Caller& caller, const json::Value& operation, BatchStats& stats)
    REQUIRES(state.mutex) {
  auto path = string_member(operation, "path");
  if (!path) return batch_error(operation, "delete needs a path", stats);
  state.files_of(caller.user_id).erase(*path);
  ++stats.deleted;
  return result_of(operation, "deleted");
}

Reply batch(State& state, const Caller& caller, const Call& call) {
  auto body = object_body(call.request);
  const json::Value* operations = body ? body->find("operations") : nullptr;
  if (operations == nullptr || !operations->is_array()) return bad_request("Expected operations");
  // One lock for the whole batch: operations run in order with no other request between them. A
  // put after a delete of the same path therefore gets an upload address, even for the content
  // just deleted.
  MutexLock lock(state.mutex);
  BatchStats stats;
  json::Value results = json::Value::array();
  for (const auto& operation : operations->as_array()) {
    auto op = operation.is_object() ? string_member(operation, "op") : std::nullopt;
    if (op == "put") {
      results.push_back(batch_put(state, caller, operation, stats));
    } else if (op == "delete") {
      results.push_back(batch_delete(state, caller, operation, stats));
    } else {
      // An entry that is not an object is replaced by an empty one, so that its members can be
      // looked up; its result has an empty id and path.
      results.push_back(batch_error(operation.is_object() ? operation : json::Value::object(),
                                    "unknown operation", stats));
    }
  }
  json::Value data;
  data["results"] = std::move(results);
  data["stats"]["uploaded"] = stats.uploaded;
  data["stats"]["unchanged"] = stats.unchanged;
  data["stats"]["deleted"] = stats.deleted;
  data["stats"]["errors"] = stats.errors;
  return success(std::move(data));
}

// The storage side of an upload address: no bearer token, the address
// itself authorises the write.
Reply upload(State& state, const Call& call) {
  const auto& request = call.request;
  // The route matches by this prefix, so the path is at least that long and the rest of it is the
  // id.
  std::string upload_id = request.path.substr(kUploadPrefix.size());
  MutexLock lock(state.mutex);
  auto pending = state.pending_uploads.find(upload_id);
  if (pending == state.pending_uploads.end()) {
    return plain_text(403, "upload address unknown or used");
  }
  auto sha256 = request.header("x-amz-meta-sha256");
  auto content_type = request.header("Content-Type");
  // Replaces any file at the path. A hash in the header wins over the one named in the batch;
  // neither is compared with the body here.
  state.files_of(pending->second.user_id)[pending->second.path] = {
      .content = call.body,
      .sha256 = sha256.value_or(pending->second.hash),
      .content_type = content_type.value_or("application/octet-stream"),
      .uploaded_at = unix_now()};
  // Records the headers as they came, absent ones included, without the defaults used for the
  // stored file.
  state.uploads.push_back({pending->second.path, call.body, sha256, content_type});
  // Erased last, as the lines above read through the iterator. A second PUT to the address then
  // gets the 403.
  state.pending_uploads.erase(pending);
  return plain_text(200, "");
}

// A missing file is still a success, told apart only by its status. The file is looked up by the
// path as sent, while the key drops one leading slash: "/a/b.txt" is answered as "a/b.txt".
Reply delete_file(State& state, const Caller& caller, const Call& call) {
  auto body = object_body(call.request);
  auto path = body ? string_member(*body, "path") : std::nullopt;
  if (!path) return bad_request("Expected path");
  MutexLock lock(state.mutex);
  bool existed = state.files_of(caller.user_id).erase(*path) > 0;
  json::Value data;
  data["status"] = existed ? "deleted" : "not_found";
  data["key"] = path->starts_with('/') ? path->substr(1) : *path;
  return success(std::move(data));
}

void write_manifest_entry(json::Writer& out, const std::string& path, const File& file) {
  out.begin_object();
  out.key("path");
  out.string(path);
  out.key("size");
  out.integer(file.content->size());
  out.key("sha256");
  out.string(file.sha256);
  out.key("uploadedAt");
  out.integer(file.uploaded_at);
  out.key("contentType");
  out.string(file.content_type);
  out.end_object();
}

// Cursors are opaque base64 as storage services hand them out, so a client
// that does not percent-encode one ("+", "/", "=") sends a cursor that no
// longer decodes.
std::string encode_cursor(const std::string& last_path) {
  // Four characters for every three bytes begun: a path of 10 bytes takes 4 * (12 / 3) = 16.
  // EVP_EncodeBlock also writes a closing zero, which falls on the string's own terminator.
  std::string encoded(4 * ((last_path.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                  reinterpret_cast<const unsigned char*>(last_path.data()), static_cast<int>(last_path.size()));
  return encoded;
}

std::optional<std::string> decode_cursor(const std::string& cursor) {
  // Base64 with padding comes in groups of four; an empty cursor is refused as well, rather than
  // read as the first page.
  if (cursor.empty() || cursor.size() % 4 != 0) return std::nullopt;
  std::string decoded(cursor.size() / 4 * 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                               reinterpret_cast<const unsigned char*>(cursor.data()), static_cast<int>(cursor.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, which must be cut off: "YWI=" decodes to 3
  // bytes, less 1 for the "=", leaving "ab".
  std::size_t padding = cursor.ends_with("==") ? 2 : cursor.ends_with('=') ? 1 : 0;
  decoded.resize(static_cast<std::size_t>(length) - padding);
  return decoded;
}

// Room for one written entry of a usual path: a page grows its text once.
constexpr std::size_t kManifestEntryBytes = 256;

// Pages in path order; a cursor names the last path of the page before.
// A page is written straight out, not built as a document first: a listing
// of many thousand files should cost the service less than the client.
Reply manifest(State& state, const Caller& caller, const Call& call) {
  std::optional<std::string> after;
  if (auto cursor = call.query_value("cursor")) {
    after = decode_cursor(*cursor);
    if (!after) return failure(400, "invalid_cursor", "Invalid cursor");
  }
  MutexLock lock(state.mutex);
  const auto& files = state.files_of(caller.user_id);
  // Starts strictly after the cursor's path, so paging goes on correctly even if that file has
  // been deleted since.
  auto next = after ? files.upper_bound(*after) : files.begin();
  json::Writer out;
  out.reserve(std::min(files.size(), state.manifest_page_size) * kManifestEntryBytes);
  out.begin_object();
  out.key("success");
  out.boolean(true);
  out.key("data");
  out.begin_object();
  out.key("files");
  out.begin_array();
  // The last entry written, whose path becomes the cursor. With files a, b and c and a page size
  // of 2, the first page ends with a cursor for b, and the next holds c alone.
  auto last = next;
  for (std::size_t taken = 0; next != files.end() && taken < state.manifest_page_size; ++next, ++taken) {
    write_manifest_entry(out, next->first, next->second);
    last = next;
  }
  out.end_array();
  // Tests for a file left over, not for a full page, so a listing that ends exactly at the page
  // size is not followed by an empty page.
  const bool truncated = next != files.end();
  out.key("cursor");
  if (truncated) {
    out.string(encode_cursor(last->first));
  } else {
    out.null();
  }
  out.key("truncated");
  out.boolean(truncated);
  out.end_object();
  out.end_object();
  return Reply{.body = out.take()};
}

}  // namespace

void add_sync_routes(Router& router, State& state) {
  router.add("POST", "/api/sync/batch", authorised(state, batch));
  router.add("POST", "/api/sync/delete", authorised(state, delete_file));
  router.add("GET", "/api/sync/manifest", authorised(state, manifest));
  // Matched by prefix because the upload id that follows differs each time.
  router.add_prefix("PUT", std::string(kUploadPrefix), on_state(state, upload));
}

}  // namespace tavio::testing::fake
