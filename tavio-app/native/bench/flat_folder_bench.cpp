// Times `tavio-headless` on folders that hold many files, as sites keep
// their photos and posts, against the fake service on loopback, each row
// beside its reference in the same run:
// - 20,000 small Markdown files in one folder beside the same files in
//   1,000 folders of 20: the first sync and the re-sync with nothing changed
//   (the goal for both: at most 1.2 times the folders of 20), and a new file
//   saved under a running watch, how long after the 500 ms settle time it is
//   on the service (the goal: at most 100 ms, as in the folders of 20);
// - a tree of tldr-pages' shape (40 top folders, one of 3,000 files) beside
//   a curl PUT loop (one curl, one connection) of the same files to upload
//   addresses of the same service (the goal: at most 1.3 times the loop).
// The first syncs take turns with their references over three rounds (one for
// an earlier build, see below), each ratio the median of the rounds' own;
// each is printed with the machine's 1-minute load average.
//
// TAVIO_HEADLESS names the program to time (the one of this build
// otherwise); TAVIO_HEADLESS_BEFORE names another build, such as one of an
// earlier version, timed the same way in the same run. TAVIO_BENCH_TREES
// picks the trees, a comma-separated list of posts and tldr (both
// otherwise). The tldr-shaped tree holds 9,435 files;
// TAVIO_BENCH_TLDR_FULL=1 gives it the full 38,100.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "headless_driver.h"
#include "temp_dir.h"
#include "text/keys.h"

namespace {

using namespace tavio::bench;
using tavio::testing::TempDir;

constexpr int kFiles = 20'000;
constexpr int kFolderSize = 20;
constexpr int kSaves = 5;
constexpr int kResyncs = 5;
constexpr int kRounds = 3;  // of first syncs; an earlier build, much slower, gets one
constexpr double kSettleMs = 500;

// A small Markdown page of 400 to 3,000 bytes; the same index writes the
// same page.
std::string page(int index) {
  std::mt19937 random(static_cast<unsigned>(index));
  std::string text = "# Post " + std::to_string(index) + "\n\n";
  const std::size_t length = 400 + random() % 2600;
  while (text.size() < length) text += random() % 10 == 0 ? "Some more words.\n\n" : "words ";
  return text;
}

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) die("cannot write " + path.string());
}

// The files, relative to the folder; the first folder is where saves go.
struct Tree {
  std::vector<fs::path> files;
  fs::path save_folder;
};

Tree write_posts(const fs::path& folder, int per_folder) {
  Tree tree;
  for (int i = 0; i < kFiles; ++i) {
    fs::path dir = "posts";
    if (per_folder < kFiles) dir /= "part-" + std::to_string(i / per_folder);
    fs::path relative = dir / ("post-" + std::to_string(i) + ".md");
    write_file(folder / relative, page(i));
    tree.files.push_back(relative);
  }
  tree.save_folder = per_folder < kFiles ? fs::path("posts/part-0") : fs::path("posts");
  return tree;
}

// 40 top folders: "pages" with its "common" of 3,000 files, the others
// with the rest of the files shared out.
Tree write_tldr_shape(const fs::path& folder, bool full) {
  const int per_language = full ? 900 : 165;
  Tree tree;
  auto add = [&](const fs::path& relative, int index) {
    write_file(folder / relative, page(index));
    tree.files.push_back(relative);
  };
  int index = 0;
  for (int i = 0; i < 3'000; ++i) add(fs::path("pages/common") / ("tool-" + std::to_string(i) + ".md"), index++);
  for (int language = 1; language < 40; ++language) {
    const fs::path top = "pages." + std::to_string(language);
    const char* platforms[] = {"common", "linux", "osx", "windows", "android"};
    for (int i = 0; i < per_language; ++i) {
      // Most pages are common ones, as in tldr-pages.
      const char* platform = i % 3 == 0 ? platforms[1 + i % 4] : platforms[0];
      add(top / platform / ("tool-" + std::to_string(i) + ".md"), index++);
    }
  }
  tree.save_folder = "pages/common";
  return tree;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

double load_average() {
  double load[1] = {0};
  ::getloadavg(load, 1);
  return load[0];
}

void print_seconds(const std::string& what, double seconds) {
  std::printf("    %-44s %9.3f s\n", what.c_str(), seconds);
}

void print_ms(const std::string& what, double ms) { std::printf("    %-44s %9.1f ms\n", what.c_str(), ms); }

void print_goal(const std::string& what, double ratio, double goal) {
  std::printf("    %-44s %9.2fx  (goal: at most %.1fx)  load average (1 min) %.1f\n", what.c_str(), ratio, goal,
              load_average());
  std::fflush(stdout);
}

double timed_call(Headless& app, const std::string& cmd) {
  const auto start = Clock::now();
  app.call(cmd);
  return seconds_since(start);
}

void select(Headless& app, const fs::path& folder) {
  app.call("select_folder", "{\"path\":" + json_string(folder.string()) + "}");
}

// Waits until the service holds `content` at the file's remote path; the
// milliseconds from `since`.
double wait_for_upload(const FakeService& service, const fs::path& relative, const std::string& content,
                       Clock::time_point since) {
  const std::string path = "/" + tavio::path_key(relative);
  for (;;) {
    if (auto stored = service.file(path); stored && stored->content == content) {
      return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    }
    if (Clock::now() - since > std::chrono::seconds(60)) die(path + " was not uploaded within 60 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Milliseconds beyond the settle time, medians over the saves.
struct SaveFigures {
  double stored = 0;      // the save on the service
  double sync_start = 0;  // the first request of its sync: the batch's handlers before it
};

// How long each save of a new file in the tree's save folder takes, beyond
// the settle time, to be on the service under a running watch.
SaveFigures watched_saves(Headless& app, Account& account, const fs::path& folder, const Tree& tree) {
  app.call("start_watch");
  // The watch's own first sync takes the first save, or its loop does.
  const fs::path first = tree.save_folder / "warm-up.md";
  write_file(folder / first, page(-1));
  wait_for_upload(account.service, first, page(-1), Clock::now());
  std::vector<double> stored, sync_start;
  for (int i = 0; i < kSaves; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the sync before is done
    account.service.clear_journal();
    const fs::path relative = tree.save_folder / ("saved-" + std::to_string(i) + ".md");
    const std::string content = page(-2 - i);
    const auto saved = Clock::now();
    write_file(folder / relative, content);
    stored.push_back(wait_for_upload(account.service, relative, content, saved) - kSettleMs);
    const auto requests = account.service.journal();
    if (requests.empty()) die("the save's sync sent no request");
    sync_start.push_back(std::chrono::duration<double, std::milli>(requests.front().received_at - saved).count() -
                         kSettleMs);
  }
  app.call("stop_watch");
  // The next program's first sync finds the tree as it was written.
  fs::remove(folder / first);
  for (int i = 0; i < kSaves; ++i) fs::remove(folder / tree.save_folder / ("saved-" + std::to_string(i) + ".md"));
  return {median(stored), median(sync_start)};
}

struct PostsFigures {
  double first = 0;
  double unchanged = 0;           // median
  SaveFigures save;
};

// The first sync; with `all`, the re-syncs and saves after it as well.
PostsFigures bench_posts(const std::string& program, const fs::path& folder, const Tree& tree, bool all) {
  Account account;
  Headless app(program, account.env.root().path());
  select(app, folder);
  PostsFigures figures;
  figures.first = timed_call(app, "trigger_sync");
  if (account.service.files().size() != tree.files.size()) die("the first sync did not upload every file");
  if (!all) return figures;
  std::vector<double> unchanged;
  for (int i = 0; i < kResyncs; ++i) unchanged.push_back(timed_call(app, "trigger_sync"));
  figures.unchanged = median(unchanged);
  figures.save = watched_saves(app, account, folder, tree);
  return figures;
}

// The two trees take turns, round by round, so that both see the machine's
// load alike; each ratio is the median of the rounds' own.
void bench_program(const std::string& label, const std::string& program, int rounds, const fs::path& flat_folder,
                   const Tree& flat, const fs::path& split_folder, const Tree& split) {
  std::printf("  %s (%s), %d round(s)\n", label.c_str(), program.c_str(), rounds);
  std::vector<double> in_one_firsts, in_folders_firsts, ratios;
  PostsFigures in_one, in_folders;
  for (int round = 0; round < rounds; ++round) {
    const bool all = round == 0;
    PostsFigures one, folders;
    if (round % 2 == 0) {
      folders = bench_posts(program, split_folder, split, all);
      one = bench_posts(program, flat_folder, flat, all);
    } else {
      one = bench_posts(program, flat_folder, flat, all);
      folders = bench_posts(program, split_folder, split, all);
    }
    if (all) {
      in_one = one;
      in_folders = folders;
    }
    in_one_firsts.push_back(one.first);
    in_folders_firsts.push_back(folders.first);
    ratios.push_back(one.first / folders.first);
  }
  print_seconds("first sync, one folder (median)", median(in_one_firsts));
  print_seconds("first sync, folders of 20 (median)", median(in_folders_firsts));
  print_goal("first sync, one folder / folders of 20", median(ratios), 1.2);
  print_seconds("re-sync, nothing changed, one folder", in_one.unchanged);
  print_seconds("re-sync, nothing changed, folders of 20", in_folders.unchanged);
  print_goal("re-sync, one folder / folders of 20", in_one.unchanged / in_folders.unchanged, 1.2);
  print_ms("save, beyond the settle time, one folder", in_one.save.stored);
  print_ms("  of which before its sync's first request", in_one.save.sync_start);
  print_ms("save, beyond the settle time, folders of 20", in_folders.save.stored);
  print_ms("  of which before its sync's first request", in_folders.save.sync_start);
  std::printf("    (re-syncs: medians of %d; saves: medians of %d, goal at most 100 ms beyond the settle time)\n",
              kResyncs, kSaves);
  std::fflush(stdout);
}

double first_sync(const std::string& program, const fs::path& folder, const Tree& tree) {
  Account account;
  Headless app(program, account.env.root().path());
  select(app, folder);
  const double seconds = timed_call(app, "trigger_sync");
  if (account.service.files().size() != tree.files.size()) die("the first sync did not upload every file");
  return seconds;
}

void bench_tldr(const std::string& label, const std::string& program, int rounds, const fs::path& folder,
                const Tree& tree, const fs::path& scratch) {
  std::printf("  %s (%s), %d round(s)\n", label.c_str(), program.c_str(), rounds);
  std::vector<double> firsts, curls, ratios;
  for (int round = 0; round < rounds; ++round) {
    double curl = 0;
    auto curl_round = [&] {
      Account account;
      auto run = curl_put_loop(account.service, folder, tree.files, scratch);
      curl = run ? run->seconds : 0;
    };
    if (round % 2 == 1) curl_round();
    firsts.push_back(first_sync(program, folder, tree));
    if (round % 2 == 0) curl_round();
    if (curl == 0) {
      std::printf("    curl PUT loop skipped (curl or %s missing, or it failed)\n", kTimeProgram);
      return;
    }
    curls.push_back(curl);
    ratios.push_back(firsts.back() / curl);
  }
  print_seconds("first sync (median)", median(firsts));
  print_seconds("curl PUT loop of the same files (median)", median(curls));
  print_goal("first sync / curl PUT loop", median(ratios), 1.3);
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

int main() {
  const std::string program = env_or("TAVIO_HEADLESS", TAVIO_HEADLESS_PROGRAM);
  const std::string before = env_or("TAVIO_HEADLESS_BEFORE", "");
  const bool tldr_full = env_or("TAVIO_BENCH_TLDR_FULL", "0") == "1";
  const std::string trees = "," + env_or("TAVIO_BENCH_TREES", "posts,tldr") + ",";

  if (trees.find(",posts,") != std::string::npos) {
    TempDir flat_folder, split_folder;
    const Tree flat = write_posts(flat_folder.path(), kFiles);
    const Tree split = write_posts(split_folder.path(), kFolderSize);
    std::printf("20,000 small Markdown files: in one folder, and in 1,000 folders of 20\n");
    bench_program("this build", program, kRounds, flat_folder.path(), flat, split_folder.path(), split);
    if (!before.empty()) bench_program("before", before, 1, flat_folder.path(), flat, split_folder.path(), split);
  }
  if (trees.find(",tldr,") == std::string::npos) return 0;

  TempDir tldr_folder, scratch;
  const Tree tldr = write_tldr_shape(tldr_folder.path(), tldr_full);
  std::printf("%zu files in the shape of tldr-pages: 40 top folders, one of 3,000 files%s\n", tldr.files.size(),
              tldr_full ? "" : " (TAVIO_BENCH_TLDR_FULL=1: 38,100)");
  bench_tldr("this build", program, kRounds, tldr_folder.path(), tldr, scratch.path());
  if (!before.empty()) bench_tldr("before", before, 1, tldr_folder.path(), tldr, scratch.path());
  return 0;
}
