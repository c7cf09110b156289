// Times syncs through the application itself: `tavio-headless` driven over
// its standard input (select_folder, trigger_sync) against the fake service
// on loopback, over sites of small files in nested folders (as real sites
// are shaped: 1,000 files in 598 folders, 10,000 in 3,907, 50,000 in 11,207)
// and over 20 files of 20 MB: the first sync, a re-sync with nothing
// changed, a re-sync after one changed file, and the program's peak memory
// in each. In the same run, as references: a curl PUT loop (one curl, one
// connection) of the same files to upload addresses of the same service,
// with the first sync's time as a multiple of it (the goal: under 1.5 for
// the sites of 10,000 and 50,000 files; the two take turns, five rounds
// each on services of their own, and the ratio is the median of the
// rounds' ratios), and `rclone copy` of the same tree
// to a local WebDAV server (`rclone serve webdav` on 127.0.0.1), each
// skipped when the tool is missing. Their peak memory is measured by
// /usr/bin/time. Each ratio is printed with the machine's 1-minute load
// average, as the figures of a shared machine vary with it.
//
// TAVIO_BENCH_TREES picks the trees, a comma-separated list of
// 1k, 10k, 50k and large (all but 50k otherwise); TAVIO_BENCH_REFERENCES=0
// leaves out curl and rclone; TAVIO_HEADLESS names another build of the
// program to time (the one of this build otherwise), or a wrapper around it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "headless_driver.h"
#include "site_tree.h"
#include "temp_dir.h"

namespace {

using namespace tavio::bench;
using tavio::testing::TempDir;

// --- Trees --------------------------------------------------------------------

struct Tree {
  std::vector<fs::path> files;  // relative to the folder
  double megabytes = 0;
};

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) die("cannot write " + path.string());
}

Tree write_site(const fs::path& folder, tavio::testing::SiteShape shape) {
  tavio::testing::SiteTree site = tavio::testing::write_site_tree(folder, shape);
  Tree tree;
  for (const std::string& relative : site.files) tree.files.emplace_back(relative);
  tree.megabytes = static_cast<double>(site.bytes) / 1e6;
  return tree;
}

Tree write_large_files(const fs::path& folder, int count, size_t bytes) {
  std::mt19937_64 random(7);
  std::string content(bytes, '\0');
  Tree tree;
  for (int i = 0; i < count; ++i) {
    for (size_t at = 0; at + 8 <= bytes; at += 8) {
      uint64_t word = random();
      std::memcpy(content.data() + at, &word, 8);
    }
    fs::path relative = fs::path("media") / ("Clip" + std::to_string(i) + ".bin");
    write_file(folder / relative, content);
    tree.files.push_back(relative);
    tree.megabytes += static_cast<double>(bytes) / 1e6;
  }
  return tree;
}

void append_line(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << "\nOne more line.\n";
}

int free_port() {
  const std::optional<int> port = tavio::testing::free_loopback_port();
  if (!port) die("no free port");
  return *port;
}

bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return ok;
}

// `rclone serve webdav` on 127.0.0.1 for the life of the object.
class WebDavServer {
 public:
  explicit WebDavServer(const fs::path& dir) : port_(free_port()) {
    std::string addr = "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> args = {"rclone", "serve", "webdav", dir.string(), "--addr", addr, "-q"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "rclone", nullptr, nullptr, argv.data(), environ) != 0) die("cannot start rclone");
    for (auto deadline = Clock::now() + std::chrono::seconds(10); !accepts(port_);) {
      if (Clock::now() > deadline) die("rclone serve did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~WebDavServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int port_;
  pid_t pid_ = 0;
};

// --- One tree -----------------------------------------------------------------

struct Figures {
  Run first, unchanged, one_changed;
};

void print_row(const std::string& what, const Run& run, double megabytes) {
  std::printf("  %-34s %8.3f s  %8.1f MB/s  peak %7.1f MB\n", what.c_str(), run.seconds, megabytes / run.seconds,
              run.peak_mb);
}

void print_time(const std::string& what, double seconds, double megabytes) {
  std::printf("  %-34s %8.3f s  %8.1f MB/s\n", what.c_str(), seconds, megabytes / seconds);
}

struct TimedSync {
  Run run;
  Clock::time_point start;
};

TimedSync timed_sync(Headless& app) {
  app.reset_peak_memory();
  auto start = Clock::now();
  app.call("trigger_sync");
  return {Run{seconds_since(start), app.peak_memory_mb()}, start};
}


struct FirstSync {
  Run run;
  double uploading_seconds = 0;  // from its first batch on: the part that uploads, as the curl loop does
};

FirstSync first_sync(Headless& app, Account& account, const fs::path& folder) {
  app.call("select_folder", "{\"path\":" + json_string(folder.string()) + "}");
  const TimedSync first = timed_sync(app);
  // Before the first batch, the scan hashes every file.
  const auto batches = account.service.journal("POST", "/api/sync/batch");
  if (batches.empty()) die("the first sync sent no batch");
  const double before_upload = std::chrono::duration<double>(batches.front().received_at - first.start).count();
  account.service.clear_journal();
  return {first.run, first.run.seconds - before_upload};
}

void check_all_held(const Account& account, const Tree& tree) {
  if (account.service.files().size() != tree.files.size()) {
    die("the service holds " + std::to_string(account.service.files().size()) + " files, not " +
        std::to_string(tree.files.size()));
  }
}

template <class T, class By>
T median(std::vector<T> values, By by) {
  std::ranges::sort(values, {}, by);
  return values[values.size() / 2];
}

constexpr int kRounds = 5;

double median_of(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// Each round's first sync over its own curl loop, which ran beside it: on a
// machine whose load comes and goes, a steadier figure than the medians'.
double median_paired_ratio(const std::vector<double>& seconds, const std::vector<Run>& curls) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < std::min(seconds.size(), curls.size()); ++i) ratios.push_back(seconds[i] / curls[i].seconds);
  return median_of(ratios);
}

void bench_tree(const std::string& program, const std::string& name, const std::function<Tree(const fs::path&)>& write,
                bool with_references) {
  TempDir folder;
  TempDir scratch;
  Tree tree = write(folder.path());
  std::printf("%s (%.1f MB)\n", name.c_str(), tree.megabytes);

  const bool with_curl = with_references && fs::exists(kTimeProgram) && have("curl");
  if (with_references && !fs::exists(kTimeProgram)) {
    std::printf("  references skipped: %s is missing (Debian package time)\n", kTimeProgram);
  }
  // The first sync and the curl loop take turns, each on a service of its
  // own, so that both see the machine's load alike; medians of the rounds.
  std::vector<FirstSync> firsts;
  std::vector<Run> curls;
  Figures app_runs;
  for (int round = 0; round < (with_curl ? kRounds : 1); ++round) {
    auto curl_round = [&] {
      Account account;
      if (auto curl = curl_put_loop(account.service, folder.path(), tree.files, scratch.path())) curls.push_back(*curl);
    };
    if (with_curl && round % 2 == 1) curl_round();
    {
      Account account;
      Headless app(program, account.env.root().path());
      firsts.push_back(first_sync(app, account, folder.path()));
      if (round == 0) {
        app_runs.unchanged = timed_sync(app).run;
        append_line(folder.path() / tree.files[tree.files.size() / 2]);
        app_runs.one_changed = timed_sync(app).run;
      }
      check_all_held(account, tree);
    }
    if (with_curl && round % 2 == 0) curl_round();
  }
  const FirstSync first = median(firsts, &FirstSync::uploading_seconds);
  app_runs.first = median(firsts, [](const FirstSync& sync) { return sync.run.seconds; }).run;
  const std::string rounds = firsts.size() > 1 ? " (median of " + std::to_string(firsts.size()) + ")" : "";
  print_row("tavio first sync" + rounds, app_runs.first, tree.megabytes);
  print_time("tavio first sync, uploading part", first.uploading_seconds, tree.megabytes);
  print_row("tavio re-sync, nothing changed", app_runs.unchanged, tree.megabytes);
  print_row("tavio re-sync, one file changed", app_runs.one_changed, tree.megabytes);

  if (!curls.empty()) {
    const Run curl = median(curls, &Run::seconds);
    print_row("curl PUT loop" + rounds, curl, tree.megabytes);
    std::vector<double> first_seconds, uploading_seconds;
    for (const FirstSync& sync : firsts) {
      first_seconds.push_back(sync.run.seconds);
      uploading_seconds.push_back(sync.uploading_seconds);
    }
    print_ratio("tavio first sync / curl", median_paired_ratio(first_seconds, curls));
    print_ratio("uploading part / curl", median_paired_ratio(uploading_seconds, curls));
  }
  if (with_references && fs::exists(kTimeProgram) && have("rclone")) {
    TempDir target;
    WebDavServer server(target.path());
    const std::string copy = "RCLONE_CONFIG='" + (scratch / "rclone.conf").string() + "' rclone copy -q '" +
                             folder.path().string() + "' :webdav: --webdav-url " + server.url();
    // The target is filled beside the server, times kept, so that only the
    // re-copies are timed, as rclone runs them by default.
    const std::string fill = "cp -a '" + folder.path().string() + "/.' '" + target.path().string() + "'";
    if (!run_timed(fill, scratch.path())) die("cannot fill");
    if (auto unchanged = run_timed(copy, scratch.path())) {
      print_row("rclone copy, nothing changed", *unchanged, tree.megabytes);
    }
    append_line(folder.path() / tree.files.front());
    if (auto one_changed = run_timed(copy, scratch.path())) {
      print_row("rclone copy, one file changed", *one_changed, tree.megabytes);
    }
  }
  std::fflush(stdout);
}

bool listed(const std::string& list, const std::string& name) {
  return ("," + list + ",").find("," + name + ",") != std::string::npos;
}

}  // namespace

int main() {
  const char* chosen = std::getenv("TAVIO_HEADLESS");
  const std::string program = chosen != nullptr && *chosen != '\0' ? chosen : TAVIO_HEADLESS_PROGRAM;
  const char* trees_set = std::getenv("TAVIO_BENCH_TREES");
  const std::string trees = trees_set != nullptr && *trees_set != '\0' ? trees_set : "1k,10k,large";
  const char* references = std::getenv("TAVIO_BENCH_REFERENCES");
  const bool with_references = references == nullptr || std::string(references) != "0";
  std::printf("sync through %s\n", program.c_str());
  auto site = [](tavio::testing::SiteShape shape) {
    return [shape](const fs::path& folder) { return write_site(folder, shape); };
  };
  if (listed(trees, "1k")) {
    bench_tree(program, "1,000 small files in 598 folders", site(tavio::testing::kSite1k), with_references);
  }
  if (listed(trees, "10k")) {
    bench_tree(program, "10,000 small files in 3,907 folders", site(tavio::testing::kSite10k), with_references);
  }
  if (listed(trees, "50k")) {
    bench_tree(program, "50,000 small files in 11,207 folders", site(tavio::testing::kSite50k), with_references);
  } else {
    std::printf("50,000 small files: skipped (TAVIO_BENCH_TREES=50k runs it)\n");
  }
  if (listed(trees, "large")) {
    auto large = [](const fs::path& folder) { return write_large_files(folder, 20, 20'000'000); };
    bench_tree(program, "20 files of 20 MB", large, with_references);
  }
  return 0;
}
