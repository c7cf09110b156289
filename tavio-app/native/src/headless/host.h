#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "base/mutex.h"
#include "headless/headless_shell.h"
#include "json/value.h"

namespace tavio::app {

// Locking: the in-flight count of the replies is protected by their mutex;
// the answer is written before it is taken.

// Longest input line the host takes; a longer one is answered with an error.
inline constexpr std::size_t kMaxInputLineBytes = std::size_t{16} << 20;

// The line protocol of tavio-headless. Each input line is one JSON object:
//   {"id":1,"cmd":"get_sync_status","args":{}}  a command call ("args" may be left out)
//   {"tray":"settings"}                         a tray menu item is chosen
//   {"tray_icon":"click"}                       also "double_click", "right_click"
//   {"window":"close"}                          the window's close button
// Each output line is one JSON object, written as soon as it is known:
//   {"id":1,"ok":true,"value":{...}}            a reply, with the id as sent; "ok" false carries the error text
//   {"event":"tray-sync-now","payload":null}    an event sent to the page
//   {"error":"..."}                             an input line that was not understood
class HeadlessHost {
 public:
  // Takes a request object of the program's own, on the reading thread;
  // answers false when it is not one.
  using OwnRequest = std::function<bool(const json::Value& request)>;

  // `write_line` is called from any thread, one whole line at a time, also
  // by replies that come after the host is gone. `own_request` gets every
  // object that is none of the requests above before it is refused.
  HeadlessHost(HeadlessShell& shell, std::function<void(const std::string&)> write_line,
               OwnRequest own_request = {});

  void handle_line(std::string_view line);

  // Hands every line of `in` to `handle_line` until the input ends, then
  // calls `finish_input`.
  void read_input(std::istream& in);

  // The input has ended: once every call in flight is answered, the shell
  // is asked to exit with 0.
  void finish_input();

 private:
  // Shared with the reply callbacks, which may run after the host is gone.
  struct Replies {
    std::function<void(const std::string&)> write_line;
    Mutex mutex;
    std::condition_variable answered;
    int in_flight GUARDED_BY(mutex) = 0;
  };

  void call(const json::Value& request, std::string_view line);
  bool tray_icon(const std::string& gesture);
  void write_error(std::string_view text);

  HeadlessShell& shell_;
  std::shared_ptr<Replies> replies_;
  OwnRequest own_request_;
};

}  // namespace tavio::app
