// What the benchmarks that drive `tavio-headless` share: the program over
// its standard input and output, a signed-in account on a fake service of
// its own, and the curl PUT loop they take as their reference.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "auth/credential_store.h"
#include "config/config.h"
#include "config/paths.h"
#include "fake_service/fake_service.h"
#include "user_folders_env.h"

extern char** environ;

namespace tavio::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tavio::testing::FakeService;

inline double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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

inline bool have(const char* tool) { return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0; }

struct Run {
  double seconds = 0;
  double peak_mb = 0;
};

inline constexpr const char* kTimeProgram = "/usr/bin/time";

// Runs the command line under sh, timing it. The peak memory is what
// /usr/bin/time reports: the rusage of a child spawned from this process
// would start from this process's own peak, the fake service's stored files
// included.
inline std::optional<Run> run_timed(const std::string& command, const fs::path& scratch) {
  const std::string report = (scratch / "time.out").string();
  const char* argv[] = {"time", "-f", "%M", "-o", report.c_str(), "sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  auto start = Clock::now();
  if (posix_spawn(&pid, kTimeProgram, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return std::nullopt;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    return std::nullopt;
  }
  const double seconds = seconds_since(start);
  std::ifstream in(report);
  double peak_kb = 0;
  if (!(in >> peak_kb)) die("no peak memory reported for: " + command);
  return Run{seconds, peak_kb / 1024.0};
}

// One curl for every file, each PUT to a fresh upload address, one reused
// connection: the plain cost of moving these bytes to this service.
inline std::optional<Run> curl_put_loop(FakeService& service, const fs::path& folder,
                                        const std::vector<fs::path>& files, const fs::path& scratch) {
  const fs::path config = scratch / "curl.conf";
  {
    std::ofstream out(config);
    bool first = true;
    for (const fs::path& relative : files) {
      const std::string path = "/" + relative.generic_string();
      if (!first) out << "next\n";
      first = false;
      out << "upload-file = " << json_string((folder / relative).string()) << "\n"
          << "url = " << json_string(service.upload_address(path, std::string(64, '0'))) << "\n"
          << "header = \"Content-Type: application/octet-stream\"\n"
          << "header = \"Expect:\"\n"
          << "output = \"/dev/null\"\n"
          << "silent\nfail\n";
    }
  }
  return run_timed("curl -K '" + config.string() + "'", scratch);
}

inline void print_ratio(const std::string& what, double ratio) {
  double load[1] = {0};
  ::getloadavg(load, 1);
  std::printf("  %-34s %8.2fx  load average (1 min) %.1f\n", what.c_str(), ratio, load[0]);
}

// A fresh account, data folder and service, signed in and bound to the
// folder, for one first sync.
struct Account {
  tavio::testing::UserFoldersEnv env;
  FakeService service;

  Account() {
    tavio::Config config = tavio::Config::defaults();
    config.api_base_url = service.url();
    auto tokens = service.issue_tokens("bench@example.com");
    tavio::StoredCredentials account{
        .email = "bench@example.com",
        .tokens = tavio::TokenPair::with_expiry(tokens.access_token, tokens.refresh_token, 3600, {})};
    if (!config.save() || !tavio::CredentialStore::save(tavio::credentials_file_path().value(), account)) {
      die("cannot write the settings");
    }
  }
};

}  // namespace tavio::bench
