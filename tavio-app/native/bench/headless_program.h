#pragma once

// The application without a window, driven over its standard input as the
// benches time it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tavio::bench {

namespace fs = std::filesystem;

[[noreturn]] inline void die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// tavio-headless with its own HOME, answering one JSON line per call.
class Headless {
 public:
  Headless(const std::string& program, const fs::path& home) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) die("pipe");
    const std::string log = (home / "headless.log").string();
    std::vector<std::string> env = {"HOME=" + home.string(), "NO_COLOR=1"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The log goes to a file, as a terminal or journal would take it.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) die("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~Headless() {
    ::close(stdin_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(stdout_);
  }

  // Sends the call and waits for its reply line; dies on a failed reply.
  std::string call(const std::string& cmd, const std::string& args = "{}") {
    std::string reply = answer(cmd, args);
    if (reply.find("\"ok\":true") == std::string::npos) die(cmd + " failed: " + reply);
    return reply;
  }

  // Sends the call and waits for its reply line, failed or not.
  std::string answer(const std::string& cmd, const std::string& args = "{}") {
    const int id = ++last_id_;
    std::string line = "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + cmd + "\",\"args\":" + args + "}\n";
    if (::write(stdin_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) die("write to program");
    const std::string head = "{\"id\":" + std::to_string(id) + ",";
    for (;;) {
      std::string reply = next_line();
      if (reply.starts_with(head)) return reply;  // otherwise an event
    }
  }

  // The peak resident size counts from here on.
  void reset_peak_memory() {
    std::ofstream clear("/proc/" + std::to_string(pid_) + "/clear_refs");
    clear << "5";
  }
  double peak_memory_mb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
  }

 private:
  std::string next_line() {
    for (;;) {
      if (auto end = buffered_.find('\n'); end != std::string::npos) {
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return line;
      }
      char chunk[4096];
      ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      if (n <= 0) die("the program ended");
      buffered_.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = 0;
  int stdin_ = -1, stdout_ = -1;
  int last_id_ = 0;
  std::string buffered_;
};

inline std::string json_string(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace tavio::bench
