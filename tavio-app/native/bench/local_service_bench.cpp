// Times the first sync of a folder of small Markdown files in a few hundred
// folders, through the application itself (`tavio-headless`), to the local
// service as `make run` starts it, its state kept in a folder
// (`tavio-fake-service --state`), and to the same service in memory, as the
// reference: the two take turns, three rounds each after a warm-up of each,
// on services of their own. Prints the medians, the median of the rounds'
// ratios (the goal: at most 1.3) with the machine's load average, and the
// service's processor time per 1,000 files. Then, with the state kept: a
// restart must keep every file byte for byte, and a re-sync must upload
// nothing; a service killed with SIGKILL halfway through a first sync and
// started again must be brought to hold the whole folder by the next sync.
//
// BENCH_FILES sets the number of files (10,000 otherwise); TAVIO_FAKE_SERVICE
// names another build of the service to time (the one of this build
// otherwise). TAVIO_FAKE_SERVICE_BEFORE names an earlier build, whose first
// sync with --state is timed once beside the rows, and cut off at four
// times the median in memory with the number of files it held by then.

#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth/credential_store.h"
#include "base/sha256.h"
#include "child_process.h"
#include "config/config.h"
#include "config/paths.h"
#include "headless_driver.h"
#include "json/value.h"
#include "temp_dir.h"
#include "user_folders_env.h"

namespace {

namespace fs = std::filesystem;
using tavio::bench::Clock;
using tavio::bench::die;
using tavio::bench::Headless;
using tavio::bench::json_string;
using tavio::bench::seconds_since;
using tavio::testing::ChildProcess;
using tavio::testing::TempDir;

constexpr int kRounds = 3;

const std::string& service_program() {
  static const std::string program = [] {
    const char* chosen = std::getenv("TAVIO_FAKE_SERVICE");
    return std::string(chosen != nullptr && *chosen != '\0' ? chosen : TAVIO_FAKE_SERVICE_PROGRAM);
  }();
  return program;
}
constexpr const char* kEmail = "bench@example.com";
constexpr const char* kPassword = "bench-password";

// --- The folder ---------------------------------------------------------------

struct Tree {
  std::map<std::string, std::string> files;  // content by "/"-separated relative path
  double megabytes = 0;
};

// Pages of 300 to 2,000 bytes, thirty to a folder, two levels deep; the
// same count writes the same tree.
Tree write_tree(const fs::path& folder, int count) {
  Tree tree;
  const int folders = std::max(1, count / 30);
  for (int i = 0; i < count; ++i) {
    const int at = i % folders;
    const std::string relative = "section-" + std::to_string(at % 20) + "/topic-" + std::to_string(at) + "/page-" +
                                 std::to_string(i) + ".md";
    std::string text = "# Page " + std::to_string(i) + "\n\nSome *words* about topic " + std::to_string(at) + ".\n";
    const std::size_t size = 300 + (static_cast<std::size_t>(i) * 7919) % 1700;
    while (text.size() < size) text += "\n- A line of notes, with `code` and a [link](https://example.com/" + std::to_string(i) + ").";
    text += "\n";
    fs::create_directories((folder / relative).parent_path());
    std::ofstream(folder / relative, std::ios::binary) << text;
    tree.megabytes += static_cast<double>(text.size()) / 1e6;
    tree.files.emplace(relative, std::move(text));
  }
  return tree;
}

// --- The service ----------------------------------------------------------------

// tavio-fake-service with its account, in memory or with its state in a folder.
class Service {
 public:
  explicit Service(const std::optional<fs::path>& state, int port = 0,
                   const std::string& program = service_program()) {
    std::vector<std::string> args = {"--account", std::string(kEmail) + ":" + kPassword};
    if (state) args.insert(args.end(), {"--state", state->string()});
    if (port > 0) args.insert(args.end(), {"--port", std::to_string(port)});
    process_ = std::make_unique<ChildProcess>(program, args, std::vector<std::string>{});
    url_ = process_->next_stdout_line().value_or("");
    if (url_.empty()) die("the service did not start: " + process_->read_stderr());
  }

  const std::string& url() const { return url_; }
  int port() const { return std::stoi(url_.substr(url_.rfind(':') + 1)); }

  // User and system time so far, in seconds.
  double processor_seconds() const {
    std::ifstream stat("/proc/" + std::to_string(process_->pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(text.rfind(')') + 2)) {
      if (c == ' ') {
        fields.push_back(std::move(field));
        field.clear();
      } else {
        field += c;
      }
    }
    // utime and stime are the 14th and 15th fields; the list starts at the 3rd.
    return static_cast<double>(std::stoll(fields.at(11)) + std::stoll(fields.at(12))) /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

  void stop(int signal) {
    process_->send_signal(signal);
    process_->wait();
  }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string url_;
};

struct Tokens {
  std::string access;
  std::string refresh;
};

Tokens sign_in(const std::string& url) {
  auto answer = httplib::Client(url).Post(
      "/api/auth/login", std::string(R"({"email":")") + kEmail + R"(","password":")" + kPassword + R"("})",
      "application/json");
  if (!answer || answer->status != 200) die("cannot sign in to " + url);
  auto data = tavio::json::Value::parse(answer->body);
  if (!data) die("no sign-in answer");
  const tavio::json::Value* tokens = data->find("data");
  return {tokens->find("access_token")->as_string(), tokens->find("refresh_token")->as_string()};
}

struct Held {
  std::string sha256;
  std::int64_t uploaded_at = 0;
  bool operator==(const Held&) const = default;
};

// The service's manifest, by relative path.
std::map<std::string, Held> manifest(const std::string& url, const std::string& token) {
  httplib::Client client(url);
  std::map<std::string, Held> held;
  std::optional<std::string> cursor;
  do {
    httplib::Params params;
    if (cursor) params.emplace("cursor", *cursor);
    auto answer = client.Get("/api/sync/manifest", params, {{"Authorization", "Bearer " + token}});
    if (!answer || answer->status != 200) die("no manifest");
    auto page = tavio::json::Value::parse(answer->body);
    const tavio::json::Value& data = *page->find("data");
    for (const auto& file : data.find("files")->as_array()) {
      held[file.find("path")->as_string().substr(1)] = {file.find("sha256")->as_string(),
                                                       file.find("uploadedAt")->as_i64()};
    }
    const tavio::json::Value* next = data.find("cursor");
    cursor = next != nullptr && next->is_string() ? std::optional(next->as_string()) : std::nullopt;
  } while (cursor);
  return held;
}

// Every file of the tree, with its hash.
bool holds_all(const std::map<std::string, Held>& held, const Tree& tree) {
  if (held.size() != tree.files.size()) return false;
  return std::ranges::all_of(tree.files, [&](const auto& file) {
    auto found = held.find(file.first);
    return found != held.end() && found->second.sha256 == tavio::sha256_hex(file.second);
  });
}

// --- The application --------------------------------------------------------------

// A data folder of its own, signed in to the service at `url`.
struct Home {
  tavio::testing::UserFoldersEnv env;

  explicit Home(const std::string& url) {
    tavio::Config config = tavio::Config::defaults();
    config.api_base_url = url;
    const Tokens tokens = sign_in(url);
    tavio::StoredCredentials account{.email = kEmail,
                                     .tokens = tavio::TokenPair::with_expiry(tokens.access, tokens.refresh, 3600, {})};
    if (!config.save() || !tavio::CredentialStore::save(tavio::credentials_file_path().value(), account)) {
      die("cannot write the settings");
    }
  }
};

struct FirstSync {
  double seconds = 0;
  double processor_seconds = 0;  // the service's
};

FirstSync first_sync(const std::optional<fs::path>& state, const fs::path& folder, const Tree& tree) {
  Service service(state);
  Home home(service.url());
  Headless app(TAVIO_HEADLESS_PROGRAM, home.env.root().path());
  app.call("select_folder", "{\"path\":" + json_string(folder.string()) + "}");
  const double processor_before = service.processor_seconds();
  const auto start = Clock::now();
  app.call("trigger_sync");
  FirstSync sync{seconds_since(start), service.processor_seconds() - processor_before};
  if (!holds_all(manifest(service.url(), sign_in(service.url()).access), tree)) die("the service misses files");
  return sync;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

void print_load() {
  double load[3] = {0, 0, 0};
  ::getloadavg(load, 3);
  std::printf("  load averages %.1f %.1f %.1f\n", load[0], load[1], load[2]);
}

// The first sync to an earlier build with its state kept, stopped at the
// limit: one that rewrites its whole state per request takes hours.
void time_before(const std::string& program, const fs::path& folder, const Tree& tree, double limit_seconds) {
  TempDir state;
  Service service(state.path(), 0, program);
  Home home(service.url());
  Headless app(TAVIO_HEADLESS_PROGRAM, home.env.root().path());
  app.call("select_folder", "{\"path\":" + json_string(folder.string()) + "}");
  std::atomic<bool> done = false;
  const auto start = Clock::now();
  std::thread sync([&] {
    app.answer("trigger_sync");
    done = true;
  });
  while (!done && seconds_since(start) < limit_seconds) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string label = "before (" + program + ")";
  if (done) {
    std::printf("  %-40s %8.3f s\n", label.c_str(), seconds_since(start));
  } else {
    const std::size_t held = manifest(service.url(), sign_in(service.url()).access).size();
    std::printf("  %-40s timed out at %.0f s, holding %zu of %zu files\n", label.c_str(), limit_seconds, held,
                tree.files.size());
    service.stop(SIGKILL);
  }
  std::fflush(stdout);
  sync.join();
}

// A restart keeps the files byte for byte (their blobs are the bytes of the
// folder's files), and the re-sync after it changes nothing held.
void check_restart(const fs::path& folder, const Tree& tree) {
  TempDir state;
  std::optional<Service> service(std::in_place, state.path());
  Home home(service->url());
  Headless app(TAVIO_HEADLESS_PROGRAM, home.env.root().path());
  app.call("select_folder", "{\"path\":" + json_string(folder.string()) + "}");
  app.call("trigger_sync");
  const auto before = manifest(service->url(), sign_in(service->url()).access);
  const int port = service->port();
  service->stop(SIGTERM);
  service.emplace(state.path(), port);
  // A file uploaded again would carry a later time.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  app.call("trigger_sync");
  const auto after = manifest(service->url(), sign_in(service->url()).access);
  std::size_t same_bytes = 0;
  for (const auto& [relative, content] : tree.files) {
    std::ifstream blob(state / "blobs" / tavio::sha256_hex(content), std::ios::binary);
    if (std::string((std::istreambuf_iterator<char>(blob)), {}) == content) ++same_bytes;
  }
  std::printf("  restart: %zu of %zu files kept byte for byte; the re-sync after it %s\n", same_bytes,
              tree.files.size(), after == before && holds_all(after, tree) ? "uploaded nothing" : "CHANGED FILES");
}

// Killed halfway through a first sync, started again on its port; the
// client's next sync completes the folder.
void check_kill(const fs::path& folder, const Tree& tree, double halfway_seconds) {
  TempDir state;
  std::optional<Service> service(std::in_place, state.path());
  Home home(service->url());
  Headless app(TAVIO_HEADLESS_PROGRAM, home.env.root().path());
  app.call("select_folder", "{\"path\":" + json_string(folder.string()) + "}");
  const int port = service->port();
  std::thread sync([&app] { app.answer("trigger_sync"); });
  std::this_thread::sleep_for(std::chrono::duration<double>(halfway_seconds));
  service->stop(SIGKILL);
  service.emplace(state.path(), port);
  sync.join();
  const std::size_t held_after_kill = manifest(service->url(), sign_in(service->url()).access).size();
  app.call("trigger_sync");
  const bool complete = holds_all(manifest(service->url(), sign_in(service->url()).access), tree);
  std::printf("  kill -9 halfway: %zu files held after the restart; the next sync %s\n", held_after_kill,
              complete ? "completed the folder" : "LEFT FILES OUT");
}

}  // namespace

int main() {
  const char* count_set = std::getenv("BENCH_FILES");
  const int count = count_set != nullptr && *count_set != '\0' ? std::atoi(count_set) : 10'000;
  if (count <= 0) die("BENCH_FILES must be a positive number");
  TempDir folder;
  const Tree tree = write_tree(folder.path(), count);
  std::printf("first sync to the local service (%s): %d small Markdown files in %d folders (%.1f MB)\n", service_program().c_str(), count,
              std::max(1, count / 30), tree.megabytes);
  std::fflush(stdout);

  // The first syncs of a run take up to twice as long as the later ones,
  // the one with the state kept most: one of each goes first, not counted.
  {
    TempDir state;
    const FirstSync with_state = first_sync(state.path(), folder.path(), tree);
    const FirstSync without = first_sync(std::nullopt, folder.path(), tree);
    std::printf("  warm-up, not counted: with --state %.3f s, in memory %.3f s\n", with_state.seconds, without.seconds);
    std::fflush(stdout);
  }
  std::vector<double> kept, in_memory, ratios, kept_cpu, memory_cpu;
  for (int round = 0; round < kRounds; ++round) {
    // Which goes first alternates, so that both see the machine's load alike.
    FirstSync with_state, without;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn + round) % 2 == 0) {
        TempDir state;
        with_state = first_sync(state.path(), folder.path(), tree);
      } else {
        without = first_sync(std::nullopt, folder.path(), tree);
      }
    }
    std::printf("  round %d: with --state %.3f s, in memory %.3f s, %.2fx\n", round + 1, with_state.seconds,
                without.seconds, with_state.seconds / without.seconds);
    std::fflush(stdout);
    kept.push_back(with_state.seconds);
    in_memory.push_back(without.seconds);
    ratios.push_back(with_state.seconds / without.seconds);
    kept_cpu.push_back(with_state.processor_seconds);
    memory_cpu.push_back(without.processor_seconds);
  }
  const double per_thousand = 1000.0 / count;
  std::printf("  %-40s %8.3f s  service processor %6.3f s per 1,000 files\n", "with --state (median of 3)",
              median(kept), median(kept_cpu) * per_thousand);
  std::printf("  %-40s %8.3f s  service processor %6.3f s per 1,000 files\n", "in memory (median of 3)",
              median(in_memory), median(memory_cpu) * per_thousand);
  std::printf("  %-40s %8.2fx (goal: at most 1.3x)\n", "with --state / in memory", median(ratios));
  if (const char* before = std::getenv("TAVIO_FAKE_SERVICE_BEFORE"); before != nullptr && *before != '\0') {
    time_before(before, folder.path(), tree, 4 * median(in_memory));
  }
  print_load();
  check_restart(folder.path(), tree);
  check_kill(folder.path(), tree, median(in_memory) / 2);
  print_load();
  return 0;
}
