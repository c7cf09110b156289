#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_service/fake_service.h"

namespace tavio::testing::fake {

// Bytes kept once and shared, not copied: an upload's body is held by the
// journal, the stored file and the list of uploads alike.
using SharedBytes = std::shared_ptr<const std::string>;

// One request as the routes see it: the journaled request plus its decoded
// query values.
struct Call {
  const RecordedRequest& request;
  std::multimap<std::string, std::string> query;
  SharedBytes body;  // request.body, owned with the journal's record

  std::optional<std::string> query_value(std::string_view name) const;
  // The token of an "Authorization: Bearer ..." header, or none.
  std::optional<std::string> bearer_token() const;
};

using Handler = std::function<Reply(const Call&)>;

// Routes by method and exact path, or by method and path prefix.
class Router {
 public:
  void add(std::string method, std::string path, Handler handler);
  void add_prefix(std::string method, std::string prefix, Handler handler);
  Reply answer(const Call& call) const;

 private:
  struct PrefixRoute {
    std::string method;
    std::string prefix;
    Handler handler;
  };
  std::map<std::pair<std::string, std::string>, Handler> exact_;
  std::vector<PrefixRoute> prefixed_;
};

}  // namespace tavio::testing::fake
