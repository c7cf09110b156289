/*
 * Runs the application without a display: windows and the tray are plain state, and calls on the
 * shell are recorded as text when recording is on. run creates the windows, calls the setup hook
 * and then executes queued jobs one at a time on its own thread until exit sets a code. Page
 * invocations, tray events and close requests are posted as jobs, so their handlers run on that
 * thread whoever sends them. mutex_ guards the shared state and is released around the hook and
 * the jobs, which call back into methods that lock it.
 */
#include "headless/headless_shell.h"

#include <algorithm>
#include <atomic>

#include "bridge/reply_text.h"
#include "json/writer.h"

namespace tavio::app {
namespace {

std::string json_string(std::string_view text) {
  json::Writer writer;
  writer.string(text);
  return writer.take();
}

}  // namespace

class HeadlessShell::HeadlessWindow : public Window {
 public:
  HeadlessWindow(HeadlessShell& shell, std::string label) : shell_(shell), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }

  Result<> show() override {
    set_visible(true);
    shell_.record("show " + label_);
    return {};
  }
  Result<> hide() override {
    set_visible(false);
    shell_.record("hide " + label_);
    return {};
  }
  Result<> set_focus() override {
    shell_.record("focus " + label_);
    return {};
  }
  void on_event(std::function<void(WindowEvent&)> handler) override {
    handlers_.push_back(std::move(handler));
    shell_.record("on_window_event " + label_);
  }

  // Whether the window survives the request.
  bool close_requested() {
    WindowEvent event{WindowEvent::Kind::CloseRequested};
    // Handlers share one event, so a handler that prevents the close does not keep later ones from
    // running.
    for (auto& handler : handlers_) handler(event);
    return event.close_prevented;
  }

  bool visible() const { return visible_; }

 private:
  void set_visible(bool visible) { visible_ = visible; }

  HeadlessShell& shell_;
  std::string label_;
  // Starts true without a "show" being recorded.
  std::atomic<bool> visible_ = true;  // read by the inspection from other threads
  std::vector<std::function<void(WindowEvent&)>> handlers_;
};

HeadlessShell::HeadlessShell(std::function<void(const std::string&)> page_output, CallRecord record)
    : page_output_(std::move(page_output)), record_(record) {}

HeadlessShell::~HeadlessShell() = default;

void HeadlessShell::set_setup_hook(SetupHook hook) {
  setup_hook_ = std::move(hook);
  record("set_setup_hook");
}

Result<int> HeadlessShell::run(AppContext context, std::shared_ptr<BridgeCore> bridge) {
  // Labels are collected under the lock and recorded after it, because record locks mutex_ itself.
  std::vector<std::string> created;
  {
    MutexLock lock(mutex_);
    context_ = std::move(context);
    bridge_ = std::move(bridge);
    for (const WindowSettings& settings : context_->config.windows) {
      if (!settings.create) continue;
      windows_.push_back(std::make_unique<HeadlessWindow>(*this, settings.label));
      created.push_back(settings.label);
    }
  }
  for (const std::string& label : created) record("create_window " + label);
  // Jobs posted during setup wait in the queue. If the hook fails, run returns its error and they
  // do not run.
  if (setup_hook_) {
    TRY_CONTEXT(setup_hook_(*this), "Setup failed");
  }
  MutexLock lock(mutex_);
  for (;;) {
    while (!exit_code_ && jobs_.empty()) lock.wait(wake_);
    // The exit code is checked before the queue, so exit drops what is still pending: if the first
    // of three jobs calls exit(0), the other two never run. An exit during setup ends run before
    // its first job.
    if (exit_code_) return *exit_code_;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

// The lock covers only the search. The returned pointer is good until a request_close job erases
// that window.
Window* HeadlessShell::window(std::string_view label) {
  MutexLock lock(mutex_);
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->label() == label; });
  return it == windows_.end() ? nullptr : it->get();
}

Result<> HeadlessShell::emit(std::string_view event, std::string_view payload_json) {
  record("emit " + std::string(event) + " " + std::string(payload_json));
  if (page_output_) {
    // The event name is escaped but the payload goes in verbatim, so it must already be valid
    // JSON: tick with {"n":1} gives {"event":"tick","payload":{"n":1}}.
    page_output_("{\"event\":" + json_string(event) + ",\"payload\":" + std::string(payload_json) + "}");
  }
  return {};
}

Result<> HeadlessShell::create_tray(TrayOptions options) {
  record("create_tray " + options.id);
  MutexLock lock(mutex_);
  tray_ = std::move(options);
  return {};
}

bool HeadlessShell::tray_icon_shown() {
  MutexLock lock(mutex_);
  return tray_.has_value();
}

void HeadlessShell::exit(int code) {
  record("exit " + std::to_string(code));
  MutexLock lock(mutex_);
  // The first code wins: exit(0) followed by exit(1) makes run return 0.
  if (!exit_code_) exit_code_ = code;
  wake_.notify_all();
}

Result<std::optional<std::filesystem::path>> HeadlessShell::pick_folder(std::string_view title) {
  record("pick_folder " + std::string(title));
  MutexLock lock(mutex_);
  // Answers at once with the last set_folder_choice instead of asking anyone.
  return folder_choice_;
}

void HeadlessShell::set_folder_choice(std::optional<std::filesystem::path> folder) {
  MutexLock lock(mutex_);
  folder_choice_ = std::move(folder);
}

Result<> HeadlessShell::show_message(std::string_view title, std::string_view text) {
  record("show_message " + std::string(title) + ": " + std::string(text));
  return {};
}

Result<> HeadlessShell::open(std::string_view target) {
  record("open " + std::string(target));
  return {};
}

void HeadlessShell::invoke(Invocation invocation, PageOrigin origin) {
  // std::function requires a copyable job, so copies share one Invocation through the pointer. The
  // job runs once, which is why it may move the fields out.
  auto call = std::make_shared<Invocation>(std::move(invocation));
  post([this, call, origin = std::move(origin)]() mutable {
    if (!bridge_) return call->respond(refusal("Command " + call->command + " not found"));
    bridge_->invoke(BridgeCall{"main", std::move(origin), std::move(call->command), std::move(call->args),
                               std::move(call->respond)});
  });
}

void HeadlessShell::choose_tray_item(std::string item_id) {
  post([this, item_id = std::move(item_id)] {
    // tray() returns a copy, so the callback runs without the mutex and may itself call methods
    // that lock it, such as create_tray.
    std::optional<TrayOptions> options = tray();
    if (options && options->on_menu) options->on_menu(*this, item_id);
  });
}

void HeadlessShell::tray_icon_event(TrayIconEvent event) {
  post([this, event] {
    std::optional<TrayOptions> options = tray();
    if (!options) return;
    // Only the press can open the menu: a left click with show_menu_on_left_click set records it
    // on Down and not on the release, while on_icon receives both.
    bool press = event.kind == TrayIconEvent::Kind::Click && event.state == ButtonState::Down;
    bool opens_menu = event.button == MouseButton::Right ||
                      (event.button == MouseButton::Left && options->show_menu_on_left_click);
    if (press && opens_menu) record("open_tray_menu");
    if (options->on_icon) options->on_icon(*this, event);
  });
}

void HeadlessShell::request_close(std::string label) {
  post([this, label = std::move(label)] {
    auto* target = static_cast<HeadlessWindow*>(window(label));
    // An unknown label, such as that of a window already destroyed, is ignored, so repeated
    // requests do no harm.
    if (target == nullptr || target->close_requested()) return;
    record("destroy " + label);
    MutexLock lock(mutex_);
    std::erase_if(windows_, [&](const auto& w) { return w.get() == target; });
  });
}

void HeadlessShell::post(std::function<void()> job) {
  MutexLock lock(mutex_);
  jobs_.push_back(std::move(job));
  wake_.notify_all();
}

std::vector<std::string> HeadlessShell::calls() const {
  MutexLock lock(mutex_);
  return calls_;
}

const AppContext* HeadlessShell::context() const {
  MutexLock lock(mutex_);
  // Null until run has stored the context; afterwards it points into the shell itself, not to a
  // copy.
  return context_ ? &*context_ : nullptr;
}

std::optional<TrayOptions> HeadlessShell::tray() const {
  MutexLock lock(mutex_);
  return tray_;
}

bool HeadlessShell::window_visible(std::string_view label) const {
  MutexLock lock(mutex_);
  for (const auto& w : windows_) {
    if (w->label() == label) return w->visible();
  }
  // A label without a window gives the same answer as a hidden window.
  return false;
}

void HeadlessShell::record(std::string call) {
  // Callers must not hold mutex_, which is taken below.
  if (record_ == CallRecord::Off) return;
  MutexLock lock(mutex_);
  calls_.push_back(std::move(call));
}

}  // namespace tavio::app
