/*
 * Tests how a watcher starts and what happens when it cannot get its inotify watches. The limit
 * tests run their body in a forked child with a lowered limit and get the outcome back as text
 * through a pipe, so the expectations are checked in the parent. They are skipped where the child
 * cannot set up its namespace.
 */
#include "watcher/file_watcher.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "base/log.h"
#include "base/log_targets.h"
#include "temp_dir.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// Runs `body` in a child process inside a new user namespace whose inotify
// watch limit is `limit`, so the limit can be reached without touching the
// system's. Returns the body's text; none when user namespaces are unavailable.
std::optional<std::string> with_watch_limit(int limit, const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    // The leading control byte keeps this answer apart from any text the bodies here return.
    std::string text = "\x01unavailable";
    // The flush forces the write out, so that a refused limit shows in the stream's state here and
    // the body does not run without it.
    if (unshare(CLONE_NEWUSER) == 0 && (std::ofstream("/proc/sys/user/max_inotify_watches") << limit).flush()) {
      text = body();
    }
    [[maybe_unused]] ssize_t written = write(pipe_fds[1], text.data(), text.size());
    // Leaves without the exit handlers and stream flushing inherited from the parent, which are
    // the test program's own.
    _exit(0);
  }
  // read reports the end only once every write end is closed; with this one open the loop below
  // would never finish.
  close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  // Comes after the reading: a child with more text than the pipe holds would block in write while
  // the parent waited for it here.
  waitpid(child, nullptr, 0);
  if (text == "\x01unavailable") return std::nullopt;
  return text;
}

int open_inotify_fds() {
  int found = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // Linux shows an inotify descriptor as a link with this target. A link that cannot be read
    // gives an empty path and is not counted.
    if (fs::read_symlink(entry.path(), ec) == "anon_inode:inotify") ++found;
  }
  return found;
}

TEST(FileWatcherStart, MissingPathFailsAndLeavesNothingRunning) {
  TempDir dir;
  const int fds_before = open_inotify_fds();
  auto started = FileWatcher::start(dir / "missing");
  ASSERT_FALSE(started.has_value());
  EXPECT_NE(started.error().message().find((dir / "missing").string()), std::string::npos)
      << started.error().message();
  // Compared with the count from before the start, so instances held elsewhere in the process do
  // not matter.
  EXPECT_EQ(open_inotify_fds(), fds_before);
}

TEST(FileWatcherStart, LogsTheFolder) {
  TempDir dir;
  log::Capture capture;
  auto started = FileWatcher::start(dir.path());
  ASSERT_TRUE(started.has_value());
  EXPECT_TRUE(capture.contains(log::Level::Info, kWatcherLog, "File watcher started on " + dir.path().string()));
}

TEST(FileWatcherStart, WatchLimitFailsNamingTheLimitAndWatchesNothing) {
  TempDir dir;
  // Thirty folders and the root need more than the ten watches allowed, so the start must fail
  // part of the way through.
  for (int i = 0; i < 30; ++i) fs::create_directories(dir / ("folder" + std::to_string(i)));

  auto text = with_watch_limit(10, [&] {
    auto started = FileWatcher::start(dir.path());
    if (started) return std::string("started");
    return started.error().chain() + "\nopen inotify instances: " + std::to_string(open_inotify_fds());
  });
  if (!text) GTEST_SKIP() << "user namespaces are not available here";

  EXPECT_NE(text->find("the system limit of 10 inotify watches is reached; raise fs.inotify.max_user_watches"),
            std::string::npos)
      << *text;
  EXPECT_NE(text->find("open inotify instances: 0"), std::string::npos) << *text;
}

TEST(FileWatcherStart, WatchLimitReachedByANewFolderIsAWatchError) {
  TempDir dir;
  // Five watches are enough for the empty root, so the start succeeds; the ten folders made
  // afterwards exceed them.
  auto text = with_watch_limit(5, [&] {
    log::Capture capture;
    auto started = FileWatcher::start(dir.path());
    if (!started) return started.error().chain();
    for (int i = 0; i < 10; ++i) fs::create_directories(dir / ("folder" + std::to_string(i)));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The warning is logged on the watcher's thread, so it is polled for, with a deadline to keep
    // a failing run from hanging.
    while (std::chrono::steady_clock::now() < deadline) {
      auto warnings = capture.messages(log::Level::Warn, kWatcherLog);
      if (!warnings.empty()) return warnings.front();
      std::this_thread::sleep_for(5ms);
    }
    return std::string("no warning");
  });
  if (!text) GTEST_SKIP() << "user namespaces are not available here";

  EXPECT_TRUE(text->starts_with("Watch error: Cannot watch " + dir.path().string())) << *text;
  EXPECT_NE(text->find("the system limit of 5 inotify watches is reached"), std::string::npos) << *text;
}

}  // namespace
}  // namespace tavio
