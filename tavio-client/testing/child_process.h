#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wait_ceiling.h"

namespace tavio::testing {

// A program started with pipes on its standard input, output and error,
// for tests that drive an executable. Waits give up after a deadline.
class ChildProcess {
 public:
  // `env` entries ("NAME=value") are all the environment the program gets,
  // besides the sanitizers' settings.
  ChildProcess(const std::string& program, const std::vector<std::string>& env) : ChildProcess(program, {}, env) {}

  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) std::abort();
    // Built before the fork: the child of a threaded process may not allocate.
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    // In a sanitized build the program reports and stops as the test would.
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("ASAN_OPTIONS=") || entry.starts_with("UBSAN_OPTIONS=") ||
          entry.starts_with("TSAN_OPTIONS=")) {
        envp.push_back(*e);
      }
    }
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }

  ~ChildProcess() {
    if (pid_ > 0 && !exit_code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {stdin_, stdout_, stderr_}) {
      if (fd >= 0) close(fd);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void write_stdin(std::string_view text) {
    while (!text.empty()) {
      ssize_t n = write(stdin_, text.data(), text.size());
      if (n <= 0) return;
      text.remove_prefix(static_cast<size_t>(n));
    }
  }
  void close_stdin() {
    close(stdin_);
    stdin_ = -1;
  }

  // A stream up to its end (or what came before the deadline).
  std::string read_stdout() { return read_all(stdout_, stdout_seen_); }
  std::string read_stderr() { return read_all(stderr_, stderr_seen_); }

  // Waits until the stream has carried `text`, `seconds` at most.
  bool wait_for_stdout(std::string_view text, int seconds = kCeiling) {
    return wait_for(stdout_, stdout_seen_, text, seconds);
  }
  bool wait_for_stderr(std::string_view text, int seconds = kCeiling) {
    return wait_for(stderr_, stderr_seen_, text, seconds);
  }

  // Waits until one whole line of the stream holds every one of `parts`, for
  // lines whose wording is free and only some of their content is fixed.
  bool wait_for_stdout_line(const std::vector<std::string_view>& parts, int seconds = kCeiling) {
    return wait_for_line(stdout_, stdout_seen_, parts, seconds);
  }
  bool wait_for_stderr_line(const std::vector<std::string_view>& parts, int seconds = kCeiling) {
    return wait_for_line(stderr_, stderr_seen_, parts, seconds);
  }

  // The next whole line of standard output, without its line feed; none
  // when the stream ends or the deadline passes first.
  std::optional<std::string> next_stdout_line() {
    if (!wait_for(stdout_, stdout_seen_, "\n")) return std::nullopt;
    std::size_t end = stdout_seen_.find('\n');
    std::string line = stdout_seen_.substr(0, end);
    stdout_seen_.erase(0, end + 1);
    return line;
  }

  pid_t pid() const { return pid_; }

  // What the waits have read of standard error so far.
  const std::string& stderr_seen() const { return stderr_seen_; }

  void send_signal(int signal) { kill(pid_, signal); }

  // The exit code, or none when the program did not end within the deadline.
  std::optional<int> wait() {
    auto deadline = std::chrono::steady_clock::now() + kWaitCeiling;
    while (!exit_code_) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else if (std::chrono::steady_clock::now() > deadline) {
        return std::nullopt;
      } else {
        usleep(10'000);
      }
    }
    return exit_code_;
  }

 private:
  static std::string read_all(int fd, std::string& seen) {
    std::string text = std::move(seen);
    seen.clear();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_some(fd, text, deadline)) {
    }
    return text;
  }

  static constexpr int kCeiling = static_cast<int>(kWaitCeiling.count());

  static bool wait_for(int fd, std::string& seen, std::string_view text, int seconds = kCeiling) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (seen.find(text) == std::string::npos) {
      if (!read_some(fd, seen, deadline)) return false;
    }
    return true;
  }

  static bool wait_for_line(int fd, std::string& seen, const std::vector<std::string_view>& parts, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!has_line(seen, parts)) {
      if (!read_some(fd, seen, deadline)) return false;
    }
    return true;
  }

  static bool has_line(std::string_view text, const std::vector<std::string_view>& parts) {
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
      std::string_view line = text.substr(start, end - start);
      if (std::ranges::all_of(parts, [&](std::string_view part) { return line.find(part) != line.npos; })) return true;
    }
    return false;
  }

  // False at the end of the stream or the deadline.
  static bool read_some(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  std::string stdout_seen_, stderr_seen_;
  std::optional<int> exit_code_;
};

}  // namespace tavio::testing
