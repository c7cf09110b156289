#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log_targets.h"
#include "base/sha256.h"
#include "child_process.h"
#include "free_port.h"
#include "session_bus.h"
#include "temp_dir.h"
#include "x_display.h"

// The desktop program in a real window on a private X server, with a
// private session bus on which its tray menu is exported.
namespace tavio::app {
namespace {

using tavio::testing::ChildProcess;
using tavio::testing::eventually;
using tavio::testing::TrayMenuClient;
using tavio::testing::WindowInfo;
using namespace std::chrono_literals;

constexpr const char* kTrayMenuPath = "/org/ayatana/NotificationItem/tavio_tray/Menu";

// Pixels far from the background colour once a view is drawn: the sign-in
// card's texts, fields and button make some 7,000 to 24,000, the loading
// screen's logo some 3,000.
constexpr int kDrawnViewPixels = 5000;

class DesktopProgramsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new tavio::testing::XDisplay;
    bus_ = new tavio::testing::SessionBus;
  }
  static void TearDownTestSuite() {
    delete bus_;
    delete display_;
  }

  void SetUp() override {
    ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
    ASSERT_FALSE(bus_->address().empty()) << "dbus-daemon did not start";
    std::filesystem::create_directories(home_ / "run");
    std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
  }

  std::vector<std::string> env() const {
    return {"HOME=" + home_.path().string(),
            "XDG_CONFIG_HOME=" + (home_ / "config").string(),
            "XDG_DATA_HOME=" + (home_ / "data").string(),
            "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
            "DISPLAY=" + display_->name(),
            "DBUS_SESSION_BUS_ADDRESS=" + bus_->address(),
            "NO_AT_BRIDGE=1",
            "NO_COLOR=1"};
  }

  // The program's one shown window titled "Tavio", once it is there.
  std::optional<WindowInfo> shown_window(std::chrono::seconds wait = 120s) {
    std::optional<WindowInfo> found;
    eventually(
        [&] {
          for (const WindowInfo& w : display_->windows_titled("Tavio")) {
            if (w.mapped) found = w;
          }
          return found.has_value();
        },
        wait);
    return found;
  }

  bool window_hidden(Window id) {
    return eventually([&] {
      for (const WindowInfo& w : display_->windows_titled("Tavio")) {
        if (w.id == id && w.mapped) return false;
      }
      return true;
    }, 60s);
  }

  struct Look {
    int background_luma = 0;  // of the most common colour, 0 to 255
  };

  // Waits until the window shows a view of the web interface: a first paint
  // is the page's background alone, the loading screen only the logo. Keeps
  // the screenshot for a person to look at.
  std::optional<Look> drawn_view(const WindowInfo& window, const std::string& screenshot) {
    std::vector<unsigned char> pixels;
    std::array<int, 3> background{};
    bool drawn = eventually(
        [&] {
          pixels = display_->capture(window);
          std::map<std::uint32_t, int> counts;
          for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
            ++counts[pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]];
          }
          if (counts.empty()) return false;
          std::uint32_t common = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                   return a.second < b.second;
                                 })->first;
          background = {static_cast<int>(common >> 16 & 0xff), static_cast<int>(common >> 8 & 0xff),
                        static_cast<int>(common & 0xff)};
          int far = 0;
          for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
            for (int c = 0; c < 3; ++c) {
              if (std::abs(pixels[i + c] - background[c]) > 48) {
                ++far;
                break;
              }
            }
          }
          return far >= kDrawnViewPixels;
        },
        180s);
    std::filesystem::create_directories(TAVIO_SCREENSHOT_DIR);
    EXPECT_TRUE(tavio::testing::write_png(std::filesystem::path(TAVIO_SCREENSHOT_DIR) / screenshot, pixels,
                                          window.width, window.height));
    if (!drawn) return std::nullopt;
    return Look{(background[0] * 299 + background[1] * 587 + background[2] * 114) / 1000};
  }

  // The program's tray menu on the bus, once it is exported.
  std::optional<std::string> tray_owner(TrayMenuClient& tray, int pid) {
    std::optional<std::string> name;
    eventually([&] {
      name = tray.name_of(pid);
      return name && !tray.labels(*name, kTrayMenuPath).empty();
    }, 60s);
    return name;
  }

  static tavio::testing::XDisplay* display_;
  static tavio::testing::SessionBus* bus_;
  tavio::testing::TempDir home_;
};

tavio::testing::XDisplay* DesktopProgramsTest::display_ = nullptr;
tavio::testing::SessionBus* DesktopProgramsTest::bus_ = nullptr;

// The warnings of a program's log.
std::vector<std::string> warnings_in(const std::string& log) {
  std::istringstream lines(log);
  std::vector<std::string> warnings;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" WARN ") != std::string::npos) warnings.push_back(line);
  }
  return warnings;
}

TEST_F(DesktopProgramsTest, WindowOpensCentredAndHidesOnCloseAndTheTrayQuits) {
  tavio::testing::StatusNotifierHost panel(bus_->address());
  ASSERT_TRUE(panel.ok()) << "the status-notifier watcher could not take its name";
  ChildProcess program(TAVIO_PROGRAM, env());
  std::optional<WindowInfo> window = shown_window();
  ASSERT_TRUE(window) << program.read_stdout();
  EXPECT_EQ(window->width, 1024);
  EXPECT_EQ(window->height, 768);
  EXPECT_EQ(window->x, (display_->screen_width() - 1024) / 2);
  EXPECT_EQ(window->y, (display_->screen_height() - 768) / 2);
  int shown = 0;
  for (const WindowInfo& w : display_->windows_titled("Tavio")) shown += w.mapped ? 1 : 0;
  EXPECT_EQ(shown, 1);
  std::optional<std::pair<int, int>> minimum = display_->minimum_size(window->id);
  EXPECT_EQ(minimum, (std::pair<int, int>{800, 600}));

  std::optional<Look> look = drawn_view(*window, "desktop-sign-in-light.png");
  ASSERT_TRUE(look) << "the window shows no view of the web interface\n" << program.read_stderr();
  EXPECT_GT(look->background_luma, 160) << "a light desktop gets the light look";

  display_->request_close(window->id);
  EXPECT_TRUE(window_hidden(window->id));
  EXPECT_TRUE(program.wait_for_stdout(std::string(kAppLog) + ": Window hidden to tray", 60));

  TrayMenuClient tray(bus_->address());
  std::optional<std::string> owner = tray_owner(tray, program.pid());
  ASSERT_TRUE(owner) << "no tray menu on the bus";
  EXPECT_EQ(tray.labels(*owner, kTrayMenuPath),
            (std::vector<std::string>{"Show Tavio", "Reveal Folder", "-", "Sync Now", "Status: Idle", "-",
                                      "Settings...", "-", "Check for Updates", "-", "Quit Tavio"}));
  ASSERT_TRUE(tray.click(*owner, kTrayMenuPath, "Show Tavio")) << tray.last_error();
  EXPECT_TRUE(shown_window(60s));
  ASSERT_TRUE(tray.click(*owner, kTrayMenuPath, "Quit Tavio")) << tray.last_error();
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(warnings_in(program.read_stdout()), std::vector<std::string>{});
}

// Without a status-notifier host the program still runs, and says so once;
// a hidden window could not be brought back, so a close ends the program.
TEST_F(DesktopProgramsTest, WithoutATrayIconClosingTheWindowQuits) {
  ChildProcess program(TAVIO_PROGRAM, env());
  std::optional<WindowInfo> window = shown_window();
  ASSERT_TRUE(window) << program.read_stdout();
  ASSERT_TRUE(program.wait_for_stdout("System tray icon created successfully", 120)) << program.read_stdout();
  display_->request_close(window->id);
  EXPECT_EQ(program.wait(), 0);
  std::string log = program.read_stdout();
  EXPECT_NE(log.find(std::string(kAppLog) + ": No tray icon is shown: closing the window quits"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Window hidden to tray"), std::string::npos) << log;
  std::vector<std::string> warnings = warnings_in(log);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("No status-notifier host is running"), std::string::npos) << warnings[0];
}

// One program per data folder: a second start brings the hidden window of
// the running one back and ends, opening nothing of its own.
TEST_F(DesktopProgramsTest, ASecondStartShowsTheRunningWindowAndExits) {
  tavio::testing::StatusNotifierHost panel(bus_->address());
  ASSERT_TRUE(panel.ok());
  ChildProcess first(TAVIO_PROGRAM, env());
  std::optional<WindowInfo> window = shown_window();
  ASSERT_TRUE(window) << first.read_stdout();
  display_->request_close(window->id);
  ASSERT_TRUE(window_hidden(window->id));

  ChildProcess second(TAVIO_PROGRAM, env());
  EXPECT_EQ(second.wait(), 0) << second.read_stderr();
  EXPECT_NE(second.read_stdout().find("Tavio is already running"), std::string::npos);
  std::optional<WindowInfo> shown = shown_window(60s);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->id, window->id);
  int mapped = 0;
  for (const WindowInfo& w : display_->windows_titled("Tavio")) mapped += w.mapped ? 1 : 0;
  EXPECT_EQ(mapped, 1);

  first.send_signal(SIGTERM);
  EXPECT_EQ(first.wait(), 0);
  // Once it has ended, the next start is the running program.
  ChildProcess next(TAVIO_PROGRAM, env());
  ASSERT_TRUE(next.wait_for_stdout("System tray icon created successfully", 120)) << next.read_stdout();
  next.send_signal(SIGTERM);
  EXPECT_EQ(next.wait(), 0);
}

// What another user would put in place of the program's socket: one that
// accepts whoever connects, and counts them.
class PlantedSocket {
 public:
  explicit PlantedSocket(const std::filesystem::path& path) {
    std::filesystem::remove(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string text = path.string();
    std::copy(text.begin(), text.end(), address.sun_path);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd_, 8) == 0;
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, 50) != 1) continue;
        int connection = ::accept(fd_, nullptr, nullptr);
        if (connection >= 0) ++connections_, ::close(connection);
      }
    });
  }
  ~PlantedSocket() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  bool ok() const { return ok_; }
  int connections() const { return connections_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// The name the program gives its socket in the runtime folder.
std::string instance_socket_name(const std::filesystem::path& data_folder) {
  return "instance-" + sha256_hex(std::filesystem::weakly_canonical(data_folder).string()).substr(0, 16) + ".sock";
}

// The runtime folder may be one that another user made before the first
// start, to replace the program's socket there with their own. The program
// takes it only when no one else can reach it: otherwise its tray icon goes
// to the data folder, and a second start connects to nothing there and says
// why.
TEST_F(DesktopProgramsTest, ARuntimeFolderThatOthersCanReachIsNotUsed) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> make;
    std::string refusal;  // after the folder's path; empty: taken
  };
  const fs::path elsewhere = home_ / "elsewhere";
  const Case cases[] = {
      {"owner-only",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::owner_all);
       },
       ""},
      {"open to others",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all);
       },
       " is open to group or others (mode 0777)"},
      {"a link to another folder",
       [&](const fs::path& folder) {
         fs::create_directory(elsewhere);
         fs::permissions(elsewhere, fs::perms::owner_all);
         fs::create_directory_symlink(elsewhere, folder);
       },
       " is a link"},
  };
  const fs::path folder = home_ / "run/tavio";
  const fs::path data = home_ / "data/tavio/tavio-client";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::remove_all(elsewhere);
    fs::remove_all(data / "tray-icon");
    c.make(folder);
    ChildProcess first(TAVIO_PROGRAM, env());
    ASSERT_TRUE(first.wait_for_stdout("System tray icon created successfully", 120)) << first.read_stdout();
    const std::string refusal = "The runtime folder is refused: " + folder.string() + c.refusal;
    const fs::path socket = folder / instance_socket_name(data);
    if (c.refusal.empty()) {
      EXPECT_TRUE(fs::is_socket(socket));
      EXPECT_TRUE(fs::exists(folder / "tavio-tray.png"));
      ChildProcess second(TAVIO_PROGRAM, env());
      EXPECT_EQ(second.wait(), 0) << second.read_stderr();
    } else {
      EXPECT_TRUE(first.wait_for_stdout("A second start cannot ask for the window: " + refusal, 10))
          << first.read_stdout();
      EXPECT_TRUE(fs::exists(data / "tray-icon/tavio-tray.png"));
      EXPECT_EQ(fs::status(data / "tray-icon").permissions(), fs::perms::owner_all);
      EXPECT_TRUE(fs::is_empty(folder)) << "the program left something in the refused folder";
      PlantedSocket planted(socket);
      ASSERT_TRUE(planted.ok());
      ChildProcess second(TAVIO_PROGRAM, env());
      EXPECT_EQ(second.wait(), 1);
      const std::string said = second.read_stderr();
      EXPECT_NE(said.find("Tavio is already running: " + refusal), std::string::npos) << said;
      EXPECT_EQ(planted.connections(), 0);
    }
    first.send_signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0);
  }
}

// The web view follows the desktop's dark preference, as the page's
// "system" theme asks it to.
TEST_F(DesktopProgramsTest, DarkDesktopGetsTheDarkLook) {
  std::vector<std::string> dark = env();
  dark.push_back("GTK_THEME=Adwaita:dark");
  ChildProcess program(TAVIO_PROGRAM, dark);
  std::optional<WindowInfo> window = shown_window();
  ASSERT_TRUE(window) << program.read_stdout();
  std::optional<Look> look = drawn_view(*window, "desktop-sign-in-dark.png");
  ASSERT_TRUE(look) << "the window shows no view of the web interface\n" << program.read_stderr();
  EXPECT_LT(look->background_luma, 100);
  program.send_signal(SIGTERM);
  EXPECT_EQ(program.wait(), 0);
}

TEST_F(DesktopProgramsTest, ProgramEndsWithZeroOnSignals) {
  for (int signal : {SIGTERM, SIGINT}) {
    ChildProcess program(TAVIO_PROGRAM, env());
    ASSERT_TRUE(program.wait_for_stdout("System tray icon created successfully", 120)) << signal;
    program.send_signal(signal);
    EXPECT_EQ(program.wait(), 0) << signal;
  }
}

// What the probe page reported, by finding; the last report of each.
std::map<std::string, std::string> probe_reports(const std::string& log) {
  std::map<std::string, std::string> reports;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("PROBE ")) continue;
    std::size_t space = line.find(' ', 6);
    reports[line.substr(6, space - 6)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return reports;
}

// A default handler for https addresses that writes down its arguments.
std::filesystem::path install_fake_browser(const tavio::testing::TempDir& home) {
  std::filesystem::path opened = home / "opened.txt";
  std::filesystem::path script = home / "fake-browser";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << opened.string() << ".part && mv "
                        << opened.string() << ".part " << opened.string() << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(home / "data/applications");
  std::ofstream(home / "data/applications/fake-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Fake browser\nExec=" << script.string()
      << " %u\nMimeType=x-scheme-handler/https;\n";
  std::filesystem::create_directories(home / "config");
  std::ofstream(home / "config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n";
  return opened;
}

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(DesktopProgramsTest, PageReachesTheBridgeAndNothingElseDoes) {
  std::filesystem::path opened = install_fake_browser(home_);
  ChildProcess probe(TAVIO_DESKTOP_PROBE, env());
  ASSERT_TRUE(probe.wait_for_stderr("PROBE frame_call", 120)) << probe.read_stderr();
  ASSERT_TRUE(probe.wait_for_stderr("PROBE frame_parent_call", 60)) << probe.read_stderr();
  std::map<std::string, std::string> reports = probe_reports(probe.stderr_seen());
  EXPECT_EQ(reports["stored_theme"], "null");
  EXPECT_EQ(reports["sync_status"],
            R"({"ok":true,"value":{"is_syncing":false,"is_watching":false,"pending_files":0,"synced_files":0,)"
            R"("last_sync":null,"folder_path":null,"deletion_held":null,"held_deletions":[]}})");
  EXPECT_EQ(reports["window_close"], R"({"ok":false,"value":"Command plugin:window|close not allowed by ACL"})");
  EXPECT_EQ(reports["frame_has_bridge"], "false");
  // A frame finds no message handler, and a call of the page with another
  // frame's arguments is refused.
  EXPECT_EQ(reports["frame_call"], R"("no handler")");
  EXPECT_EQ(reports["foreign_call"], R"({"ok":false,"value":"Command get_sync_status not allowed by ACL"})");
  // A frame of the page's own origin finds no bridge on the page's window,
  // and a getter it plants on the page's prototypes sees neither the
  // arguments of a call nor the message that carries it; it cannot take
  // over the promises replies travel through.
  EXPECT_EQ(reports["frame_parent_call"],
            R"({"parentBridge":"undefined","argsSeen":false,"callSeen":false,"promisesHooked":false})");
  // The refusal is logged.
  EXPECT_TRUE(probe.wait_for_stdout_line({"WARN app_lib::shell: ", "get_sync_status"}, 60))
      << probe.read_stdout();
  // The page's policy holds in the web view: no eval, no script it does not name.
  EXPECT_EQ(reports["policy"], R"({"eval":"EvalError","injected":false})");
  EXPECT_TRUE(shown_window());

  // Neither the page nor a frame of its origin takes the window to another
  // page, sends a form or opens a second window; its frames still load
  // blank documents and the application's own.
  ASSERT_TRUE(probe.wait_for_stderr("PROBE held", 60)) << "the probe page is gone\n" << probe.read_stderr();
  EXPECT_EQ(probe_reports(probe.stderr_seen())["held"],
            R"({"href":"tavio://localhost/index.html","opened":false,"blank":true,"own":true})");
  std::string seen = probe.stderr_seen();
  EXPECT_EQ(seen.find("PROBE stored_theme"), seen.rfind("PROBE stored_theme")) << "the page was loaded again";

  // The address reaches the default handler as one argument, spaces and all.
  EXPECT_EQ(reports["open"], R"({"ok":true,"value":null})");
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(opened); }, 60s));
  EXPECT_EQ(file_text(opened), "1\nhttps://example.test/a b?c=1&d\n");

  // An event of the tray reaches the page's listener.
  EXPECT_TRUE(reports["listen"].starts_with(R"({"ok":true,"value":)")) << reports["listen"];
  TrayMenuClient tray(bus_->address());
  std::optional<std::string> owner = tray_owner(tray, probe.pid());
  ASSERT_TRUE(owner);
  ASSERT_TRUE(tray.click(*owner, kTrayMenuPath, "Sync Now")) << tray.last_error();
  ASSERT_TRUE(probe.wait_for_stderr("PROBE event", 60)) << probe.read_stderr();
  EXPECT_EQ(probe_reports(probe.stderr_seen())["event"], R"({"event":"tray-sync-now","id":1,"payload":null})");
  probe.send_signal(SIGTERM);
  EXPECT_EQ(probe.wait(), 0);

  // The page's storage is kept in the data folder for the next start.
  ChildProcess again(TAVIO_DESKTOP_PROBE, env());
  ASSERT_TRUE(again.wait_for_stderr("PROBE stored_theme", 120)) << again.read_stderr();
  EXPECT_EQ(probe_reports(again.stderr_seen())["stored_theme"], R"("dark")");
  EXPECT_TRUE(std::filesystem::exists(home_ / "data/tavio/tavio-client/webview"));
}

// A script that runs in a frame of the page's own origin, in a document the
// page wrote, so that it carries the page's own address, finds no way to the
// bridge: no handler, no answer, no port, and the page's own calls are
// neither taken over nor heard. The bound folder's file stays as it was.
TEST_F(DesktopProgramsTest, AFrameScriptFindsNoWayToTheBridge) {
  std::filesystem::path site = home_ / "site";
  std::filesystem::create_directories(site);
  std::ofstream(site / "index.md") << "# Home\n";
  std::filesystem::create_directories(home_ / "config/tavio/tavio-client");
  std::ofstream(home_ / "config/tavio/tavio-client/config.json")
      << R"({"root_folder":")" << site.string() << R"(","api_base_url":"http://127.0.0.1:9"})";
  ChildProcess probe(TAVIO_DESKTOP_PROBE, env());
  // The page is loaded once more after the first try: the bridge serves the
  // new page, and its frames fare no better.
  ASSERT_TRUE(probe.wait_for_stderr("PROBE reloaded_planted_frame", 180)) << probe.read_stderr();
  std::map<std::string, std::string> reports = probe_reports(probe.stderr_seen());
  for (const char* planted : {"planted_frame", "reloaded_planted_frame"}) {
    EXPECT_EQ(reports[planted],
              R"({"address":true,"answers":[],"ports":false,"portCalls":false,"replies":false,"handler":false,)"
              R"("callback":"undefined"})")
        << planted;
  }
  EXPECT_TRUE(reports["reloaded_sync_status"].starts_with(R"({"ok":true,"value":{)"))
      << reports["reloaded_sync_status"];
  EXPECT_EQ(file_text(site / "index.md"), "# Home\n");
  probe.send_signal(SIGTERM);
  EXPECT_EQ(probe.wait(), 0);
}

// A port no one listens on, for a service of the test's own.
int free_port() {
  const std::optional<int> port = tavio::testing::free_loopback_port();
  if (!port) ADD_FAILURE() << "no free port";
  return port.value_or(0);
}

// `make run` as a user starts it: its own state folder, a port of its own,
// the display, and a session bus only when one is given.
std::vector<std::string> make_run_env(const tavio::testing::TempDir& home, const std::string& display,
                                      std::optional<std::string> bus, int port) {
  std::vector<std::string> env = {"HOME=" + home.path().string(),
                                  "XDG_STATE_HOME=" + (home / "state").string(),
                                  "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                  "DISPLAY=" + display,
                                  "PATH=" + std::string(std::getenv("PATH")),
                                  "BUILD_DIR=" TAVIO_BUILD_DIR,
                                  "LOCAL_PORT=" + std::to_string(port),
                                  "NO_AT_BRIDGE=1",
                                  "NO_COLOR=1"};
  if (bus) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + *bus);
  return env;
}

// A second `make run` while one runs brings its window back, as a second
// start of the program does, and leaves the running service, its address and
// the window's settings as they were.
TEST_F(DesktopProgramsTest, ASecondMakeRunShowsTheRunningWindowAndLeavesTheServiceAlone) {
  auto panel = std::make_unique<tavio::testing::StatusNotifierHost>(bus_->address());
  ASSERT_TRUE(panel->ok());
  const std::vector<std::string> env = make_run_env(home_, display_->name(), bus_->address(), free_port());
  ChildProcess first("/bin/bash", {TAVIO_RUN_SCRIPT}, env);
  std::optional<WindowInfo> window = shown_window(180s);
  ASSERT_TRUE(window) << first.read_stdout() << first.read_stderr();
  ASSERT_TRUE(first.wait_for_stdout("System tray icon created successfully", 120)) << first.read_stdout();
  const std::filesystem::path state = home_ / "state/tavio-local";
  const std::filesystem::path config = state / "config/tavio/tavio-client/config.json";
  const std::string config_before = file_text(config);
  const std::string address = file_text(state / "service.address");
  ASSERT_FALSE(address.empty());
  display_->request_close(window->id);
  ASSERT_TRUE(window_hidden(window->id));

  ChildProcess second("/bin/bash", {TAVIO_RUN_SCRIPT}, env);
  EXPECT_EQ(second.wait(), 0) << second.read_stderr();
  const std::string said = second.read_stdout();
  EXPECT_NE(said.find("Tavio is already running: its window is shown"), std::string::npos) << said;
  std::optional<WindowInfo> shown = shown_window(60s);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->id, window->id);
  EXPECT_EQ(file_text(config), config_before);
  EXPECT_EQ(file_text(state / "service.address"), address);
  httplib::Client service(address.substr(0, address.find('\n')));
  auto status = service.Get("/api/status");
  ASSERT_TRUE(status) << "the running service no longer answers";
  EXPECT_EQ(status->status, 200);

  // Without a panel, closing the window quits, and make run with it.
  panel.reset();
  display_->request_close(window->id);
  EXPECT_EQ(first.wait(), 0) << first.read_stderr();
}

// Under a bare X server (xvfb-run) there is no session bus: make run starts
// one of its own, so that the tray finds one.
TEST_F(DesktopProgramsTest, MakeRunStartsASessionBusWhenThereIsNone) {
  ChildProcess run("/bin/bash", {TAVIO_RUN_SCRIPT}, make_run_env(home_, display_->name(), std::nullopt, free_port()));
  std::optional<WindowInfo> window = shown_window(180s);
  ASSERT_TRUE(window) << run.read_stdout() << run.read_stderr();
  ASSERT_TRUE(run.wait_for_stdout("System tray icon created successfully", 120)) << run.read_stdout();
  display_->request_close(window->id);
  EXPECT_EQ(run.wait(), 0);
  const std::string output = run.read_stdout() + run.read_stderr();
  EXPECT_EQ(output.find("Unable to get the session bus"), std::string::npos) << output;
}

}  // namespace
}  // namespace tavio::app
