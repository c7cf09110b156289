#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "shell/invocation.h"

// The windowing layer the application runs on: one window, the tray icon,
// events to the page, dialogs, opening URLs and paths, and the exit request.
// The application code talks to it only through this interface, so the same
// code runs on the desktop and without a window (tests, the headless host).
namespace tavio::app {

class Shell;
class BridgeCore;
struct AppContext;

struct WindowEvent {
  enum class Kind { CloseRequested, Other };
  Kind kind = Kind::Other;
  // Set by a handler that refuses a close request.
  bool close_prevented = false;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Result<> show() = 0;
  virtual Result<> hide() = 0;
  virtual Result<> set_focus() = 0;
  // Handlers run on the windowing thread, in registration order.
  virtual void on_event(std::function<void(WindowEvent&)> handler) = 0;
};

// One row of the tray menu: an item, or a separator line when `id` is empty.
struct MenuEntry {
  std::string id;
  std::string text;
  bool enabled = true;

  bool is_separator() const { return id.empty(); }
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// A decoded image, 8-bit RGBA rows top to bottom.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;  // of a Click
};

using TrayMenuHandler = std::function<void(Shell&, const std::string& item_id)>;
using TrayIconHandler = std::function<void(Shell&, const TrayIconEvent&)>;

struct TrayOptions {
  std::string id;
  Image icon;
  std::vector<MenuEntry> menu;
  std::string tooltip;
  bool show_menu_on_left_click = false;
  TrayMenuHandler on_menu;
  TrayIconHandler on_icon;
};

// Receives the application's own commands (from the bridge); answers false,
// without touching the invocation, for a name it does not know.
using CommandHandler = std::function<bool(Invocation&)>;
using SetupHook = std::function<Result<>(Shell&)>;

class Shell {
 public:
  virtual ~Shell() = default;

  // Configuration, before `run`.
  virtual void set_setup_hook(SetupHook hook) = 0;
  // While the context is built, on the thread that later calls `run`: may
  // start what takes long and needs no context.
  virtual void prepare() {}

  // Takes the context over, creates its windows (`main`) from its
  // configuration, serves their pages from its assets and hands every call
  // of a page to `bridge` (bridge/bridge_core.h); then runs the setup hook
  // and the event loop on the calling thread until `exit` is asked for, and
  // answers the exit code. A failing setup hook ends the loop before it
  // starts, with its error.
  virtual Result<int> run(AppContext context, std::shared_ptr<BridgeCore> bridge) = 0;

  // While running, on the windowing thread.
  virtual Window* window(std::string_view label) = 0;
  // Sends an event with a JSON payload to every listener of the page.
  virtual Result<> emit(std::string_view event, std::string_view payload_json) = 0;
  virtual Result<> create_tray(TrayOptions options) = 0;
  // Whether the tray icon is on show where the user can reach it: without
  // it, a hidden window could not be brought back.
  virtual bool tray_icon_shown() = 0;
  virtual void exit(int code) = 0;

  // The facilities, as the page's own shell commands reach them.
  // A folder picker titled `title`; none when it is cancelled.
  virtual Result<std::optional<std::filesystem::path>> pick_folder(std::string_view title) = 0;
  virtual Result<> show_message(std::string_view title, std::string_view text) = 0;
  // Opens a URL or a path in the system's default handler.
  virtual Result<> open(std::string_view target) = 0;
};

}  // namespace tavio::app
