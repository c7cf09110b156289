#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "bridge/bridge_core.h"
#include "context/app_context.h"
#include "shell/shell.h"

namespace tavio::app {

// Locking: HeadlessShell's state below `mutex_` is protected by it;
// `context_` and `bridge_` are set once, before the loop.

// Whether a headless shell keeps a record of the calls made on it. The
// record grows with every call, so only tests keep one.
enum class CallRecord { Off, Kept };

// The shell without a screen: the window is a visibility flag, events to
// the page go to an output function, and where asked every call the
// application makes is recorded ("show main", "emit tray-sync-now null", ...)
// for tests to check. The inputs of a desktop (command calls, tray clicks,
// window close) are fed in from any thread and run on the thread inside
// `run`, in order.
class HeadlessShell : public Shell {
 public:
  // `page_output` gets one JSON line per event sent to the page, such as
  // {"event":"tray-sync-now","payload":null}; it may be called from any thread.
  explicit HeadlessShell(std::function<void(const std::string&)> page_output = {},
                         CallRecord record = CallRecord::Off);
  ~HeadlessShell() override;

  void set_setup_hook(SetupHook hook) override;
  Result<int> run(AppContext context, std::shared_ptr<BridgeCore> bridge) override;

  Window* window(std::string_view label) override;
  Result<> emit(std::string_view event, std::string_view payload_json) override;
  Result<> create_tray(TrayOptions options) override;
  // It stands for a desktop with a tray: the icon is shown once made.
  bool tray_icon_shown() override;
  // May be called from any thread.
  void exit(int code) override;

  // No dialog can be shown: the folder picker answers what
  // `set_folder_choice` last gave, "cancelled" until then.
  Result<std::optional<std::filesystem::path>> pick_folder(std::string_view title) override;
  Result<> show_message(std::string_view title, std::string_view text) override;
  Result<> open(std::string_view target) override;

  // Inputs, from any thread; each runs later on the windowing thread.
  // A call comes from the page of the window `main` (the local page unless
  // `origin` says otherwise); before `run` has a bridge, it is rejected with
  // "Command {} not found".
  void invoke(Invocation invocation, PageOrigin origin = PageOrigin::local());
  void choose_tray_item(std::string item_id);
  void tray_icon_event(TrayIconEvent event);
  void request_close(std::string label);
  void post(std::function<void()> job);
  void set_folder_choice(std::optional<std::filesystem::path> folder);

  // Inspection, from any thread. The calls are empty unless recorded.
  std::vector<std::string> calls() const;
  // The context `run` took over, while it runs.
  const AppContext* context() const;
  std::optional<TrayOptions> tray() const;
  bool window_visible(std::string_view label) const;

 private:
  class HeadlessWindow;

  void record(std::string call);

  std::function<void(const std::string&)> page_output_;
  const CallRecord record_;
  SetupHook setup_hook_;
  std::optional<AppContext> context_;     // set once by `run`, before its loop
  std::shared_ptr<BridgeCore> bridge_;  // the same

  mutable Mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_ GUARDED_BY(mutex_);
  std::optional<int> exit_code_ GUARDED_BY(mutex_);
  std::vector<std::string> calls_ GUARDED_BY(mutex_);
  std::optional<TrayOptions> tray_ GUARDED_BY(mutex_);
  std::optional<std::filesystem::path> folder_choice_ GUARDED_BY(mutex_);
  std::vector<std::unique_ptr<HeadlessWindow>> windows_ GUARDED_BY(mutex_);
};

}  // namespace tavio::app
