#include "fake_service/answers.h"
#include "fake_service/state.h"

namespace tavio::testing::fake {

namespace {

constexpr std::string_view kDefaultStructure = R"({"version":1,"folders":{},"files":{},"ignorePatterns":[]})";
constexpr std::string_view kDefaultChunkManifest = R"({"version":1,"buildId":"","builtAt":"","chunks":{}})";

// Seeded documents are JSON text; one that does not parse is sent as null so
// that the client sees a broken answer rather than the fake failing.
json::Value document(std::string_view text) {
  auto parsed = json::Value::parse(text);
  return parsed ? std::move(*parsed) : json::Value(nullptr);
}

// With no document held, the answer carries version 0 and the default.
json::Value structure_data(const Site& site) {
  ServerStructure held = site.structure.value_or(ServerStructure{std::string(kDefaultStructure), 0, 0});
  json::Value data;
  data["structure"] = document(held.structure_json);
  data["version"] = held.version;
  data["updatedAt"] = held.updated_at;
  return data;
}

Reply get_structure(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  return success(structure_data(state.site_of(caller.user_id)));
}

// A push must be based on the version held (0 when none is), else 409.
Reply put_structure(State& state, const Caller& caller, const Call& call) {
  auto body = object_body(call.request);
  const json::Value* structure = body ? body->find("structure") : nullptr;
  const json::Value* base = body ? body->find("baseVersion") : nullptr;
  if (structure == nullptr || !structure->is_object() || base == nullptr || !base->is_number()) {
    return bad_request("Expected structure and baseVersion");
  }
  MutexLock lock(state.mutex);
  Site& site = state.site_of(caller.user_id);
  std::int64_t current = site.structure ? site.structure->version : 0;
  if (base->kind() == json::Value::Kind::Double || base->as_i64() != current) {
    return failure(409, "version_conflict",
                   "Base version " + base->write() + " does not match current version " + std::to_string(current));
  }
  site.structure = ServerStructure{structure->write(), current + 1, unix_now() * 1000};
  return success(structure_data(site));
}

Reply chunk_manifest(State& state, const Caller& caller, const Call&) {
  MutexLock lock(state.mutex);
  const std::string& held = state.site_of(caller.user_id).chunk_manifest_json;
  json::Value data;
  data["manifest"] = document(held.empty() ? kDefaultChunkManifest : held);
  return success(std::move(data));
}

}  // namespace

void add_structure_routes(Router& router, State& state) {
  router.add("GET", "/api/sync/project-structure", authorised(state, get_structure));
  router.add("PUT", "/api/sync/project-structure", authorised(state, put_structure));
  router.add("GET", "/api/sync/chunk-manifest", authorised(state, chunk_manifest));
}

}  // namespace tavio::testing::fake
