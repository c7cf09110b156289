#include "fake_service/answers.h"
#include "fake_service/state.h"

namespace tavio::testing::fake {

namespace {

// The page asks for the plan itself, from its own origin, with the bearer
// token: the answers carry CORS headers so that it may read them.
Reply readable_by_pages(Reply reply) {
  reply.headers.emplace_back("Access-Control-Allow-Origin", "*");
  reply.headers.emplace_back("Access-Control-Allow-Headers", "Authorization");
  reply.headers.emplace_back("Access-Control-Allow-Methods", "GET");
  return reply;
}

Reply subscription_status(State& state, const Caller&, const Call&) {
  MutexLock lock(state.mutex);
  json::Value data;
  data["tier"] = state.subscription_tier;
  return success(std::move(data));
}

// For a test in another process: {"tier":"premium"} sets the plan.
Reply set_tier(State& state, const Call& call) {
  auto body = object_body(call.request);
  auto tier = body ? string_member(*body, "tier") : std::nullopt;
  if (!tier) return bad_request("Expected tier");
  MutexLock lock(state.mutex);
  state.subscription_tier = *tier;
  return bare(json::Value(json::Value::Object{}));
}

}  // namespace

void add_subscription_routes(Router& router, State& state) {
  Handler status = authorised(state, subscription_status);
  router.add("GET", "/api/subscription/status",
             [status](const Call& call) { return readable_by_pages(status(call)); });
  router.add("OPTIONS", "/api/subscription/status",
             [](const Call&) { return readable_by_pages(Reply{.status = 204}); });
  router.add("POST", "/__subscription/tier", on_state(state, set_tier));
}

}  // namespace tavio::testing::fake
