#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/headless_shell.h"

namespace tavio::app {

// The line protocol of tavio-headless. Each input line is one JSON object:
//   {"id":1,"cmd":"get_sync_status","args":{}}  a command call ("args" may be left out)
//   {"tray":"settings"}                         a tray menu item is chosen
//   {"tray_icon":"click"}                       also "double_click", "right_click"
//   {"window":"close"}                          the window's close button
// Each output line is one JSON object, written as soon as it is known:
//   {"id":1,"ok":true,"value":{...}}            a reply; "ok" false carries the error text
//   {"event":"tray-sync-now","payload":null}    an event sent to the page
//   {"error":"..."}                             an input line that was not understood
class HeadlessHost {
 public:
  // `write_line` is called from any thread, one whole line at a time.
  HeadlessHost(HeadlessShell& shell, std::function<void(const std::string&)> write_line);

  void handle_line(std::string_view line);

  // The input has ended: once every call in flight is answered, the shell
  // is asked to exit with 0.
  void finish_input();

 private:
  void call(const json::Value& request);
  bool tray_icon(const std::string& gesture);

  HeadlessShell& shell_;
  std::function<void(const std::string&)> write_line_;
  std::mutex mutex_;
  std::condition_variable answered_;
  int in_flight_ = 0;
};

}  // namespace tavio::app
