#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "shell/invocation.h"

namespace tavio::app {

// Channels that commands send messages to the page over (the updater's
// download progress). The page collects a channel's messages with the fetch
// command, which waits until there is one or the channel has ended.
class Channels {
  struct State;

 public:
  // Unread messages a channel keeps; older ones are dropped, so a page that
  // never reads cannot make them pile up.
  static constexpr std::size_t kMaxQueued = 1024;

  // The sending end; the channel ends when the last copy goes.
  class Sender {
   public:
    void send(const json::Value& message) const;

   private:
    friend class Channels;
    struct Link;
    std::shared_ptr<Link> link_;
  };

  Channels();
  ~Channels();

  // "__CHANNEL__:<id>" -> id
  static std::optional<std::uint64_t> parse_reference(const json::Value& argument);

  // Opens the page's channel; one still open under that id is replaced.
  Sender open(const std::string& window, std::uint64_t id);

  // Answers {"messages": [...], "end": bool}: at once when messages wait or
  // the channel has ended (or was never opened), else with the next message.
  // A fetch that was still waiting on the channel is answered with no messages.
  void fetch(const std::string& window, std::uint64_t id, std::function<void(Reply)> respond);

  void forget_window(std::string_view window);

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tavio::app
