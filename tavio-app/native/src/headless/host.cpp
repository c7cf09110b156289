/*
 * Turns lines of JSON into inputs of the shell and writes a line back for each command call and
 * each refused line. `read_input` cuts the stream into lines, `handle_line` finds the kind of
 * request, and the shell queues the work for its own thread, so a refusal, written at once, may
 * overtake the replies to earlier calls. `call` counts a command as in flight and its reply
 * callback counts it down again. `finish_input` waits for that count to reach zero before it
 * queues the exit.
 */
#include "headless/host.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "json/reader.h"
#include "json/writer.h"
#include "text/quote.h"
#include "tray/tray.h"

namespace tavio::app {
namespace {

// How much of a bad input line an error quotes.
constexpr std::size_t kQuotedInputBytes = 80;

std::string error_line(std::string_view text) {
  json::Writer w;
  w.begin_object();
  w.key("error");
  w.string(text);
  w.end_object();
  return w.take();
}

// Null both for a missing key and for a value that is not a string, so `{"cmd":5}` is no command
// call and falls through to the later checks of `handle_line`.
const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  return value != nullptr && value->is_string() ? &value->as_string() : nullptr;
}

// The text of the request's "id" as it was sent (the last one, as for any
// repeated key), so that an id beyond 64 bits or with a fraction comes back
// unchanged. The line is known to hold a well-formed object.
std::string id_as_sent(std::string_view line) {
  json::Reader reader(line);
  std::string_view id = "null";
  reader.read_object("", [&](std::string_view key) {
    if (key != "id") return reader.skip_value();
    return reader.skip_value(id);
  });
  // Copied because the reply callback outlives `line`; still `null` when the request has no "id".
  return std::string(id);
}

bool is_tray_item(std::string_view id) {
  auto menu = tray_menu();
  return std::any_of(menu.begin(), menu.end(), [&](const MenuEntry& e) { return !e.is_separator() && e.id == id; });
}

}  // namespace

HeadlessHost::HeadlessHost(HeadlessShell& shell, std::function<void(const std::string&)> write_line,
                           OwnRequest own_request)
    : shell_(shell), replies_(std::make_shared<Replies>()), own_request_(std::move(own_request)) {
  replies_->write_line = std::move(write_line);
}

void HeadlessHost::handle_line(std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  auto request = json::Value::parse(line);
  if (!request || !request->is_object()) {
    write_error(request ? "A request is a JSON object" : request.error().chain());
    return;
  }
  const json::Value& r = *request;
  if (string_member(r, "cmd") != nullptr) return call(r, line);
  // A known key with an unknown value is not refused here: it goes on to `own_request_` and only
  // then to the error.
  if (const std::string* item = string_member(r, "tray"); item && is_tray_item(*item)) {
    return shell_.choose_tray_item(*item);
  }
  if (const std::string* gesture = string_member(r, "tray_icon"); gesture && tray_icon(*gesture)) return;
  if (const std::string* action = string_member(r, "window"); action && *action == "close") {
    return shell_.request_close("main");
  }
  if (own_request_ && own_request_(r)) return;
  write_error("Unknown request: " + text_prefix(line, kQuotedInputBytes));
}

// A line that does not fit the buffer is read to its end but not kept.
void HeadlessHost::read_input(std::istream& in) {
  std::vector<char> buffer(kMaxInputLineBytes + 1);
  for (;;) {
    in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto read = static_cast<std::size_t>(in.gcount());
    if (in.bad() || (read == 0 && in.eof())) break;
    // Failing before the end of the input means the buffer is full. `clear` has to come first,
    // since `ignore` extracts nothing from a failed stream.
    if (in.fail() && !in.eof()) {
      in.clear();
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      write_error(fmt::format("Input line is longer than {} MiB", kMaxInputLineBytes >> 20));
      continue;
    }
    // `gcount` includes the newline: `{}` and its newline read 3, of which 2 are passed on. A last
    // line without a newline reads 2, and all of it counts.
    handle_line(std::string_view(buffer.data(), in.eof() ? read : read - 1));  // without the newline
    if (in.eof()) break;
  }
  finish_input();
}

// Blocks the caller, so it must not run on the shell's thread, which the queued calls still need.
// The posted job uses `this`: the host has to live until it has run.
void HeadlessHost::finish_input() {
  Replies& replies = *replies_;
  MutexLock lock(replies.mutex);
  while (replies.in_flight != 0) lock.wait(replies.answered);
  // Behind the tray and window inputs that are still queued.
  shell_.post([this] { shell_.exit(0); });
}

void HeadlessHost::call(const json::Value& request, std::string_view line) {
  const json::Value* args = request.find("args");
  std::string id_json = id_as_sent(line);
  {
    // Counted before `invoke`, as the reply may come on another thread before `invoke` returns and
    // would then take the count to -1.
    MutexLock lock(replies_->mutex);
    ++replies_->in_flight;
  }
  Invocation invocation{request.find("cmd")->as_string(), args != nullptr ? *args : json::Value::object(),
                        [replies = replies_, id_json](Reply reply) {
                          // Written before the count drops, or `finish_input` could queue the exit
                          // ahead of the last reply. `id_json` is JSON text already and goes in
                          // without quoting.
                          replies->write_line("{\"id\":" + id_json + ",\"ok\":" + (reply.ok ? "true" : "false") +
                                              ",\"value\":" + reply.json + "}");
                          MutexLock lock(replies->mutex);
                          --replies->in_flight;
                          replies->answered.notify_all();
                        }};
  shell_.invoke(std::move(invocation));
}

bool HeadlessHost::tray_icon(const std::string& gesture) {
  using Kind = TrayIconEvent::Kind;
  if (gesture == "click" || gesture == "right_click") {
    MouseButton button = gesture == "click" ? MouseButton::Left : MouseButton::Right;
    shell_.tray_icon_event({Kind::Click, button, ButtonState::Down});
    shell_.tray_icon_event({Kind::Click, button, ButtonState::Up});
  } else if (gesture == "double_click") {
    shell_.tray_icon_event({Kind::DoubleClick, MouseButton::Left});
  } else {
    return false;
  }
  return true;
}

void HeadlessHost::write_error(std::string_view text) { replies_->write_line(error_line(text)); }

}  // namespace tavio::app
