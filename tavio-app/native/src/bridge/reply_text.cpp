/*
 * Turns command outcomes into replies: failure text is quoted as a JSON string, success text
 * passes through unchanged.
 */
#include "bridge/reply_text.h"

#include "json/writer.h"

namespace tavio::app {

Reply refusal(std::string_view text) {
  json::Writer w;
  w.string(text);
  return Reply{false, w.take()};
}

Reply plugin_reply(const Result<std::string>& outcome) {
  if (!outcome) return refusal(outcome.error().chain());
  return Reply{true, *outcome};
}

}  // namespace tavio::app
