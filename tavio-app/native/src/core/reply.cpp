#include "core/reply.h"

namespace tavio::app {

Reply reject(const AppError& error) { return Reply{false, error.to_json()}; }

Reply reject(const ArgError& error) { return Reply{false, to_json_reply(error.text)}; }

}  // namespace tavio::app
