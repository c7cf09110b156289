// Times the desktop program's window from outside, on a private X server
// (Xvfb) with a private session bus, as the desktop window tests run it:
// from starting the program to the first captured frame that shows a view
// (as many pixels off the background as the tests ask of the sign-in view),
// and then, idle, the proportional set size (PSS, /proc/<pid>/smaps_rollup)
// summed over the program and every process below it (WebKit's web and
// network processes), and its anonymous part (the processes' own memory,
// which does not move with what else on the machine maps the same
// libraries), with the processor time they took while idle. The
// program runs twice a round: signed out (the sign-in view) and signed in
// against the fake service with a small bound folder (the Dashboard, its
// status polled every 2 s, the watch running). In the same run and rounds,
// as the reference: the same WebKitGTK with the window's settings showing a
// trivial page (tavio-trivial-page). Each figure is printed beside the
// reference and the 1-minute load average of the machine while it ran.
//
// TAVIO_BENCH_ROUNDS sets the timed rounds (3), after one untimed round
// that fills the file cache; TAVIO_BENCH_IDLE_SECONDS the wait before the
// memory is read (30); TAVIO_WINDOW_PROGRAM names another build of the
// program to time (the one of this build otherwise). The last round's
// Dashboard is kept as screenshots/bench-dashboard.png in the build folder,
// for a person to look at.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "auth/credential_store.h"
#include "config/config.h"
#include "config/paths.h"
#include "fake_service/fake_service.h"
#include "session_bus.h"
#include "temp_dir.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// As the desktop window tests: the sign-in card makes some 7,000 to 24,000
// pixels far from the background, the loading screen's logo some 3,000.
constexpr int kDrawnViewPixels = 5000;
constexpr int kFarChannel = 48;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

int env_number(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

// Whether the frame shows a view: pixels far from its most common colour.
bool shows_view(const std::vector<unsigned char>& rgb) {
  if (rgb.empty()) return false;
  std::unordered_map<std::uint32_t, int> counts;
  // A sample finds the background colour; every pixel is counted against it.
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3 * 7) ++counts[rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]];
  const std::uint32_t common =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
          ->first;
  const int background[3] = {static_cast<int>(common >> 16 & 0xff), static_cast<int>(common >> 8 & 0xff),
                             static_cast<int>(common & 0xff)};
  int far = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(rgb[i + c] - background[c]) > kFarChannel) {
        ++far;
        break;
      }
    }
  }
  return far >= kDrawnViewPixels;
}

// The program with the given environment, its output in a log file, as a
// terminal or journal would take it; ended with SIGTERM.
class Program {
 public:
  Program(const std::string& path, const std::vector<std::string>& env, const fs::path& log) {
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) die("cannot start " + path);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

struct ProcStat {
  std::string name;
  pid_t parent = 0;
};

std::optional<ProcStat> proc_stat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  // "pid (name) state ppid ...": the name may hold spaces and parentheses.
  const std::size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  char state = 0;
  int parent = 0;
  if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) return std::nullopt;
  return ProcStat{text.substr(open + 1, close - open - 1), parent};
}

// One field of /proc/<pid>/smaps_rollup, such as "Pss:", in MB.
double rollup_mb(pid_t pid, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0;
}

double pss_mb(pid_t pid) { return rollup_mb(pid, "Pss:"); }

// The part of the PSS that is the process's own heap and stacks. The rest,
// the mapped libraries, is shared with every other process that maps them
// (other WebKit programs on the machine included), so it moves with what
// else runs; this part does not.
double anon_mb(pid_t pid) { return rollup_mb(pid, "Pss_Anon:"); }

// User and system time the process has taken so far.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 0;
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // After the name: state, then fields 4 to 13, then utime and stime.
  std::istringstream fields(text.substr(close + 1));
  std::string skipped;
  for (int i = 3; i <= 13; ++i) fields >> skipped;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The pids of `root` and every process below it, by process name.
std::multimap<std::string, pid_t> process_tree(pid_t root) {
  std::map<pid_t, ProcStat> all;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (auto stat = proc_stat(pid)) all[pid] = *stat;
  }
  std::multimap<std::string, pid_t> by_name;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    if (auto it = all.find(pid); it != all.end()) by_name.emplace(it->second.name, pid);
    for (const auto& [child, stat] : all) {
      if (stat.parent == pid) pending.push_back(child);
    }
  }
  return by_name;
}

std::map<std::string, double> sum_by_name(const std::multimap<std::string, pid_t>& tree, double (*of)(pid_t)) {
  std::map<std::string, double> sums;
  for (const auto& [name, pid] : tree) sums[name] += of(pid);
  return sums;
}

double total(const std::map<std::string, double>& by_name) {
  double sum = 0;
  for (const auto& [name, value] : by_name) sum += value;
  return sum;
}

struct Sample {
  double mapped_s = 0;
  double drawn_s = 0;
  std::map<std::string, double> pss_by_name;
  std::map<std::string, double> anon_by_name;
  double idle_cpu_percent = 0;  // of one core, over the idle wait
  double load = 0;              // the 1-minute load average at the start
};

class Bench {
 public:
  Bench() {
    if (!display_.ok()) die("Xvfb did not start");
    if (bus_.address().empty()) die("dbus-daemon did not start");
  }

  // One start of `program`, whose window is titled `title`, in `home`; the
  // window as it was when the memory was read goes to `screenshot` if named.
  Sample run(const std::string& program, const std::string& title, const fs::path& home, int idle_seconds,
             const fs::path& screenshot = {}) {
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const std::vector<std::string> env = {"HOME=" + home.string(),
                                          "XDG_CONFIG_HOME=" + (home / "config").string(),
                                          "XDG_DATA_HOME=" + (home / "data").string(),
                                          "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                          "DISPLAY=" + display_.name(),
                                          "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(),
                                          "NO_AT_BRIDGE=1",
                                          "NO_COLOR=1"};
    Sample sample;
    if (double load[1]; ::getloadavg(load, 1) == 1) sample.load = load[0];
    const auto start = Clock::now();
    Program running(program, env, home / "program.log");
    std::optional<tavio::testing::WindowInfo> window;
    for (const auto deadline = start + 120s; Clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
      if (!window) {
        for (const auto& w : display_.windows_titled(title)) {
          if (w.mapped) window = w;
        }
        if (window) sample.mapped_s = seconds_since(start);
      } else if (shows_view(display_.capture(*window))) {
        sample.drawn_s = seconds_since(start);
        break;
      }
    }
    if (sample.drawn_s == 0) die(program + " drew no view within 120 s; its log is in " + home.string());
    const double cpu_before = total(sum_by_name(process_tree(running.pid()), cpu_seconds));
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    const auto tree = process_tree(running.pid());
    sample.pss_by_name = sum_by_name(tree, pss_mb);
    sample.anon_by_name = sum_by_name(tree, anon_mb);
    sample.idle_cpu_percent = 100 * (total(sum_by_name(tree, cpu_seconds)) - cpu_before) / std::max(1, idle_seconds);
    if (!screenshot.empty() &&
        tavio::testing::write_png(screenshot, display_.capture(*window), window->width, window->height)) {
      std::printf("screenshot: %s\n", screenshot.c_str());
    }
    return sample;
  }

 private:
  static double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  tavio::testing::XDisplay display_;
  tavio::testing::SessionBus bus_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
  std::string label;
  std::vector<Sample> samples;

  std::vector<double> drawn() const {
    std::vector<double> out;
    for (const Sample& s : samples) out.push_back(s.drawn_s);
    return out;
  }
  std::vector<double> mapped() const {
    std::vector<double> out;
    for (const Sample& s : samples) out.push_back(s.mapped_s);
    return out;
  }
  std::vector<double> load() const {
    std::vector<double> out;
    for (const Sample& s : samples) out.push_back(s.load);
    return out;
  }
  std::vector<double> idle_cpu() const {
    std::vector<double> out;
    for (const Sample& s : samples) out.push_back(s.idle_cpu_percent);
    return out;
  }
  using Memory = std::map<std::string, double> Sample::*;
  std::vector<double> memory(Memory of = &Sample::pss_by_name) const {
    std::vector<double> out;
    for (const Sample& s : samples) out.push_back(total(s.*of));
    return out;
  }
  // The sample whose total is the median one, with its figure per process name.
  const Sample& median_memory_sample(Memory of) const {
    std::vector<const Sample*> sorted;
    for (const Sample& s : samples) sorted.push_back(&s);
    std::sort(sorted.begin(), sorted.end(),
              [of](const Sample* a, const Sample* b) { return total(a->*of) < total(b->*of); });
    return *sorted[sorted.size() / 2];
  }
};

void print_times(const Series& series) {
  const auto drawn = series.drawn();
  const auto load = series.load();
  std::printf("  %-28s %6.3f s  (%.3f to %.3f)  window mapped at %.3f s  load %.1f to %.1f\n", series.label.c_str(),
              median(drawn), *std::min_element(drawn.begin(), drawn.end()),
              *std::max_element(drawn.begin(), drawn.end()), median(series.mapped()),
              *std::min_element(load.begin(), load.end()), *std::max_element(load.begin(), load.end()));
}

void print_memory(const Series& series, Series::Memory of = &Sample::pss_by_name) {
  const auto memory = series.memory(of);
  std::printf("  %-28s %6.1f MB  (%.1f to %.1f) ", series.label.c_str(), median(memory),
              *std::min_element(memory.begin(), memory.end()), *std::max_element(memory.begin(), memory.end()));
  for (const auto& [name, mb] : series.median_memory_sample(of).*of) std::printf(" %s %.1f", name.c_str(), mb);
  std::printf("\n");
}

void print_idle_cpu(const Series& series) {
  const auto cpu = series.idle_cpu();
  std::printf("  %-28s %6.2f    (%.2f to %.2f)\n", series.label.c_str(), median(cpu),
              *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()));
}

// A user signed in to `service` with `site` bound, in the program's folders
// under `home`: config.json naming the service and the folder, and the
// tokens of a sign-in in credentials.json.
void sign_in(const fs::path& home, tavio::testing::FakeService& service, const fs::path& site) {
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  tavio::Config config = tavio::Config::defaults();
  config.api_base_url = service.url();
  config.root_folder = site;
  const std::string email = "bench@example.com";
  const auto tokens = service.issue_tokens(email);
  const tavio::StoredCredentials account{
      .email = email, .tokens = tavio::TokenPair::with_expiry(tokens.access_token, tokens.refresh_token, 24 * 3600, {})};
  auto credentials = tavio::credentials_file_path();
  if (!config.save() || !credentials || !tavio::CredentialStore::save(*credentials, account)) {
    die("cannot write the signed-in user's files under " + home.string());
  }
}

// A small site: a home page, an about page and a blog post.
void write_site(const tavio::testing::TempDir& site) {
  site.write("index.md", "# Home\n\nWelcome to the bench site.\n");
  site.write("about.md", "# About\n\nA page about the site.\n");
  site.write("blog/first-post.md", "# First post\n\nSome text of the first post.\n");
}

}  // namespace

int main() {
  const char* chosen = std::getenv("TAVIO_WINDOW_PROGRAM");
  const std::string program = chosen != nullptr && *chosen != '\0' ? chosen : TAVIO_PROGRAM;
  const int rounds = std::max(1, env_number("TAVIO_BENCH_ROUNDS", 3));
  const int idle_seconds = env_number("TAVIO_BENCH_IDLE_SECONDS", 30);
  std::printf("window of %s, %d rounds under Xvfb\n", program.c_str(), rounds);
  std::fflush(stdout);

  Bench bench;
  // Each program keeps its folders from round to round, as a user's start finds them.
  tavio::testing::TempDir app_home, signed_in_home, reference_home, site;
  tavio::testing::FakeService service;
  service.set_subdomain("bench");
  write_site(site);
  sign_in(signed_in_home.path(), service, site.path());

  const fs::path screenshot = fs::path(TAVIO_SCREENSHOT_DIR) / "bench-dashboard.png";
  fs::create_directories(screenshot.parent_path());

  Series app{"tavio, sign-in view", {}};
  Series dashboard{"tavio, Dashboard", {}};
  Series reference{"WebKitGTK, trivial page", {}};
  for (int round = 0; round <= rounds; ++round) {
    Sample r = bench.run(TAVIO_TRIVIAL_PAGE_PROGRAM, "Trivial page", reference_home.path(), idle_seconds);
    Sample a = bench.run(program, "Tavio", app_home.path(), idle_seconds);
    Sample d = bench.run(program, "Tavio", signed_in_home.path(), idle_seconds, round == rounds ? screenshot : "");
    if (round == 0) continue;  // fills the file cache, and syncs the site once
    reference.samples.push_back(std::move(r));
    app.samples.push_back(std::move(a));
    dashboard.samples.push_back(std::move(d));
  }

  std::printf("start to first drawn frame, median (min to max)\n");
  print_times(app);
  print_times(reference);
  std::printf("  %-28s %6.2fx  (goal: 1.15x at most)\n", "sign-in view / trivial page",
              median(app.drawn()) / median(reference.drawn()));
  print_times(dashboard);
  std::printf("idle memory %d s after drawing, PSS of the program and its WebKit processes, median (min to max)\n",
              idle_seconds);
  print_memory(app);
  print_memory(dashboard);
  print_memory(reference);
  std::printf("  %-28s %6.2fx  (goal: 1.1x at most)\n", "Dashboard / trivial page",
              median(dashboard.memory()) / median(reference.memory()));
  std::printf("  of which the processes' own (anonymous) memory, beside the libraries they share\n");
  for (const Series* series : {&app, &dashboard, &reference}) print_memory(*series, &Sample::anon_by_name);
  std::printf("processor time in those %d s, program and its WebKit processes, %% of one core, median (min to max)\n",
              idle_seconds);
  print_idle_cpu(app);
  print_idle_cpu(dashboard);
  print_idle_cpu(reference);
  return 0;
}
