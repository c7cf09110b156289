/*
 * Both kinds of error become a failed reply carrying JSON text.
 */
#include "core/reply.h"

namespace tavio::app {

Reply reject(const AppError& error) { return Reply{false, error.to_json()}; }

Reply reject(const Error& error) { return Reply{false, to_json_reply(error.message())}; }

}  // namespace tavio::app
