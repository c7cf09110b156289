#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fake_service/fake_service.h"
#include "json/value.h"

namespace tavio::testing::fake {

// {"success":true,"data":...}
Reply success(json::Value data, int status = 200);
// {"success":false,"error":code,"message":message}; the same body also reads
// as the service's error record.
Reply failure(int status, std::string_view code, std::string_view message);
// A bare JSON document, without the envelope.
Reply bare(const json::Value& document, int status = 200);
Reply plain_text(int status, std::string_view text);

// The request body when it is a JSON object, else none.
std::optional<json::Value> object_body(const RecordedRequest& request);
// The member `key` when it is a string, else none.
std::optional<std::string> string_member(const json::Value& object, std::string_view key);
// 400 for a body that lacks what the route needs.
Reply bad_request(std::string_view message);

}  // namespace tavio::testing::fake
