/*
 * Builds the replies that the routes send and reads fields out of their request bodies. success
 * and failure each fill an envelope and pass it to bare, which serialises it; plain_text skips
 * JSON.
 */
#include "fake_service/answers.h"

namespace tavio::testing::fake {

Reply bare(const json::Value& document, int status) {
  Reply reply;
  reply.status = status;
  reply.body = document.write();
  return reply;
}

Reply plain_text(int status, std::string_view text) {
  Reply reply;
  reply.status = status;
  reply.body = text;
  reply.content_type = "text/plain";
  return reply;
}

Reply success(json::Value data, int status) {
  json::Value envelope;
  envelope["success"] = true;
  envelope["data"] = std::move(data);
  return bare(envelope, status);
}

Reply failure(int status, std::string_view code, std::string_view message) {
  json::Value body;
  body["success"] = false;
  body["error"] = code;
  body["message"] = message;
  return bare(body, status);
}

std::optional<json::Value> object_body(const RecordedRequest& request) {
  auto parsed = json::Value::parse(request.body);
  // Broken JSON and valid JSON of another kind, such as [1], both give none.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

std::optional<std::string> string_member(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  // A member of another type counts as absent: {"path":5} has no string path, while "" passes.
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->as_string();
}

Reply bad_request(std::string_view message) { return failure(400, "bad_request", message); }

}  // namespace tavio::testing::fake
