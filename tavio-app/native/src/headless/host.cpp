#include "headless/host.h"

#include "json/writer.h"

namespace tavio::app {
namespace {

std::string error_line(std::string_view text) {
  json::Writer w;
  w.begin_object();
  w.key("error");
  w.string(text);
  w.end_object();
  return w.take();
}

const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  return value != nullptr && value->is_string() ? &value->as_string() : nullptr;
}

}  // namespace

HeadlessHost::HeadlessHost(HeadlessShell& shell, std::function<void(const std::string&)> write_line)
    : shell_(shell), write_line_(std::move(write_line)) {}

void HeadlessHost::handle_line(std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  auto request = json::Value::parse(line);
  if (!request || !request->is_object()) {
    write_line_(error_line(request ? "A request is a JSON object" : request.error().chain()));
    return;
  }
  const json::Value& r = *request;
  if (string_member(r, "cmd") != nullptr) return call(r);
  if (const std::string* item = string_member(r, "tray")) return shell_.choose_tray_item(*item);
  if (const std::string* gesture = string_member(r, "tray_icon"); gesture && tray_icon(*gesture)) return;
  if (const std::string* action = string_member(r, "window"); action && *action == "close") {
    return shell_.request_close("main");
  }
  write_line_(error_line("Unknown request: " + std::string(line)));
}

void HeadlessHost::finish_input() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [this] { return in_flight_ == 0; });
  // Behind the tray and window inputs that are still queued.
  shell_.post([this] { shell_.exit(0); });
}

void HeadlessHost::call(const json::Value& request) {
  const json::Value* id = request.find("id");
  const json::Value* args = request.find("args");
  std::string id_json = id != nullptr ? id->write() : "null";
  {
    std::lock_guard lock(mutex_);
    ++in_flight_;
  }
  Invocation invocation{request.find("cmd")->as_string(), args != nullptr ? *args : json::Value::object(),
                        [this, id_json](Reply reply) {
                          write_line_("{\"id\":" + id_json + ",\"ok\":" + (reply.ok ? "true" : "false") +
                                      ",\"value\":" + reply.json + "}");
                          std::lock_guard lock(mutex_);
                          --in_flight_;
                          answered_.notify_all();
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

}  // namespace tavio::app
