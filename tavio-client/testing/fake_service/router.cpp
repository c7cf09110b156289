/*
 * Picks a handler for each request: an exact match of method and path first, then the prefix
 * routes, and a 404 reply when neither fits.
 */
#include "fake_service/router.h"

#include "fake_service/answers.h"

namespace tavio::testing::fake {

std::optional<std::string> Call::query_value(std::string_view name) const {
  auto found = query.find(std::string(name));
  if (found == query.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> Call::bearer_token() const {
  constexpr std::string_view kScheme = "Bearer ";
  auto value = request.header("Authorization");
  if (!value || !value->starts_with(kScheme)) return std::nullopt;
  // A header of just the scheme and its space gives an empty token, not none.
  return value->substr(kScheme.size());
}

void Router::add(std::string method, std::string path, Handler handler) {
  exact_[{std::move(method), std::move(path)}] = std::move(handler);
}

void Router::add_prefix(std::string method, std::string prefix, Handler handler) {
  // answer() takes the first prefix that fits, so a longer prefix must be added before a shorter
  // one that it begins with.
  prefixed_.push_back({std::move(method), std::move(prefix), std::move(handler)});
}

Reply Router::answer(const Call& call) const {
  const auto& request = call.request;
  auto found = exact_.find({request.method, request.path});
  if (found != exact_.end()) return found->second(call);
  for (const auto& route : prefixed_) {
    if (route.method == request.method && request.path.starts_with(route.prefix)) {
      return route.handler(call);
    }
  }
  return failure(404, "not_found", "No such route");
}

}  // namespace tavio::testing::fake
