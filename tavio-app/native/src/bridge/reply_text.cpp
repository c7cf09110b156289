#include "bridge/reply_text.h"

#include "json/writer.h"

namespace tavio::app {

Reply refusal(std::string_view text) {
  json::Writer w;
  w.string(text);
  return Reply{false, w.take()};
}

}  // namespace tavio::app
