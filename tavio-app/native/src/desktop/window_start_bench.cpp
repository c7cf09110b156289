// Times the desktop program's window from outside, on a private X server
// (Xvfb) with a private session bus, as the desktop window tests run it:
// from starting the program to the first captured frame that shows a view
// (as many pixels off the background as the tests ask of the sign-in view),
// and then, idle, the proportional set size (PSS, /proc/<pid>/smaps_rollup)
// summed over the program and every process below it (WebKit's web and
// network processes). In the same run and rounds, as the reference: the
// same WebKitGTK with its default settings showing a trivial page
// (tavio-trivial-page).
//
// TAVIO_BENCH_ROUNDS sets the timed rounds (5), after one untimed round
// that fills the file cache; TAVIO_BENCH_IDLE_SECONDS the wait before the
// memory is read (5); TAVIO_WINDOW_PROGRAM names another build of the
// program to time (the one of this build otherwise).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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

double pss_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Pss:")) return std::stod(line.substr(4)) / 1024.0;
  }
  return 0;
}

// PSS by process name, of `root` and every process below it.
std::map<std::string, double> tree_pss(pid_t root) {
  std::map<pid_t, ProcStat> all;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (auto stat = proc_stat(pid)) all[pid] = *stat;
  }
  std::map<std::string, double> by_name;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    if (auto it = all.find(pid); it != all.end()) by_name[it->second.name] += pss_mb(pid);
    for (const auto& [child, stat] : all) {
      if (stat.parent == pid) pending.push_back(child);
    }
  }
  return by_name;
}

struct Sample {
  double mapped_s = 0;
  double drawn_s = 0;
  std::map<std::string, double> pss_by_name;
};

class Bench {
 public:
  Bench() {
    if (!display_.ok()) die("Xvfb did not start");
    if (bus_.address().empty()) die("dbus-daemon did not start");
  }

  // One start of `program`, whose window is titled `title`, in `home`.
  Sample run(const std::string& program, const std::string& title, const fs::path& home, int idle_seconds) {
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
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    sample.pss_by_name = tree_pss(running.pid());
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

double total(const std::map<std::string, double>& by_name) {
  double sum = 0;
  for (const auto& [name, mb] : by_name) sum += mb;
  return sum;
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
  std::vector<double> memory() const {
    std::vector<double> out;
    for (const Sample& s : samples) out.push_back(total(s.pss_by_name));
    return out;
  }
  // Each process name's median, in the run whose total is the median one.
  const Sample& median_memory_sample() const {
    std::vector<const Sample*> sorted;
    for (const Sample& s : samples) sorted.push_back(&s);
    std::sort(sorted.begin(), sorted.end(),
              [](const Sample* a, const Sample* b) { return total(a->pss_by_name) < total(b->pss_by_name); });
    return *sorted[sorted.size() / 2];
  }
};

void print_times(const Series& series) {
  const auto drawn = series.drawn();
  std::printf("  %-28s %6.3f s  (%.3f to %.3f)  window mapped at %.3f s\n", series.label.c_str(), median(drawn),
              *std::min_element(drawn.begin(), drawn.end()), *std::max_element(drawn.begin(), drawn.end()),
              median(series.mapped()));
}

void print_memory(const Series& series) {
  const auto memory = series.memory();
  std::printf("  %-28s %6.1f MB  (%.1f to %.1f) ", series.label.c_str(), median(memory),
              *std::min_element(memory.begin(), memory.end()), *std::max_element(memory.begin(), memory.end()));
  for (const auto& [name, mb] : series.median_memory_sample().pss_by_name) std::printf(" %s %.1f", name.c_str(), mb);
  std::printf("\n");
}

}  // namespace

int main() {
  const char* chosen = std::getenv("TAVIO_WINDOW_PROGRAM");
  const std::string program = chosen != nullptr && *chosen != '\0' ? chosen : TAVIO_PROGRAM;
  const int rounds = std::max(1, env_number("TAVIO_BENCH_ROUNDS", 5));
  const int idle_seconds = env_number("TAVIO_BENCH_IDLE_SECONDS", 5);
  std::printf("window of %s, %d rounds under Xvfb\n", program.c_str(), rounds);
  std::fflush(stdout);

  Bench bench;
  // Each program keeps its folders from round to round, as a user's start finds them.
  tavio::testing::TempDir app_home, reference_home;
  Series app{"tavio, sign-in view", {}};
  Series reference{"WebKitGTK, trivial page", {}};
  for (int round = 0; round <= rounds; ++round) {
    Sample r = bench.run(TAVIO_TRIVIAL_PAGE_PROGRAM, "Trivial page", reference_home.path(), idle_seconds);
    Sample a = bench.run(program, "Tavio", app_home.path(), idle_seconds);
    if (round == 0) continue;  // fills the file cache
    reference.samples.push_back(std::move(r));
    app.samples.push_back(std::move(a));
  }

  std::printf("start to first drawn frame, median (min to max)\n");
  print_times(app);
  print_times(reference);
  std::printf("  %-28s %6.2f\n", "ratio", median(app.drawn()) / median(reference.drawn()));
  std::printf("idle memory %d s after drawing, PSS of the program and its WebKit processes, median (min to max)\n",
              idle_seconds);
  print_memory(app);
  print_memory(reference);
  return 0;
}
