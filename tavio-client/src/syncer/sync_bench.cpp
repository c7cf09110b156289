// Times full syncs to the fake service over loopback: 10,000 small files,
// then 20 files of 20 MB, then a run with nothing changed. As a peer
// reference, `rclone copy` of the same files to a local WebDAV server
// (`rclone serve webdav`), skipped when rclone is not installed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "api/client.h"
#include "auth/credential_store.h"
#include "base/log.h"
#include "fake_service/fake_service.h"
#include "indexer/indexer.h"
#include "syncer/syncer.h"
#include "temp_dir.h"

// posix_spawnp takes this environment, so the spawned rclone sees the same variables as the
// benchmark.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using tavio::testing::FakeService;
using tavio::testing::TempDir;

// The report labels in main spell out these counts and sizes as text, so a change to a value needs
// its label changed with it.
constexpr int kSmallFiles = 10'000;
// Both sizes are multiples of 8, since write_files fills whole 8-byte words; the bytes of a
// shorter tail would stay zero in every file.
constexpr size_t kSmallBytes = 2'048;
constexpr int kLargeFiles = 20;
constexpr size_t kLargeBytes = 20'000'000;

// Reads the steady clock, so an adjustment of the system time during a run does not distort the
// result.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Distinct contents, so the service never answers "unchanged".
void write_files(const fs::path& dir, int count, size_t bytes, uint64_t seed) {
  // A fixed seed gives the same bytes on every run; main passes 1 and 2 so that the large files do
  // not repeat the small ones' data.
  std::mt19937_64 random(seed);
  // One buffer is refilled for each file while the generator runs on, so each file gets the next
  // words of the sequence.
  std::string content(bytes, '\0');
  for (int i = 0; i < count; ++i) {
    for (size_t at = 0; at + 8 <= bytes; at += 8) {
      uint64_t word = random();
      std::memcpy(content.data() + at, &word, 8);
    }
    // Spreads the files over 50 folders: i = 123 gives part23/File123.bin. The 10,000 small files
    // make 200 per folder, the 20 large ones one per folder.
    fs::path path = dir / ("part" + std::to_string(i % 50)) / ("File" + std::to_string(i) + ".bin");
    fs::create_directories(path.parent_path());
    FILE* out = std::fopen(path.c_str(), "wb");
    // A failed open or a short write ends the run, since the timings would otherwise be for less
    // data than reported.
    if (out == nullptr || std::fwrite(content.data(), 1, bytes, out) != bytes) std::abort();
    std::fclose(out);
  }
}

void report(const char* what, int files, double megabytes, double wall) {
  std::printf("%-32s %7.3f s  %9.0f files/s  %8.1f MB/s\n", what, wall, files / wall, megabytes / wall);
}

// Unwraps a result or ends the program with the whole error chain, as no later step can be timed
// once one has failed.
template <class T>
T must(tavio::Result<T> result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", what, result.error().chain().c_str());
    std::exit(1);
  }
  // For Result<void> this branch is dropped at compile time, because there is no value to move
  // out.
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

void time_sync(tavio::Syncer& syncer, const char* what, int files, double megabytes) {
  auto start = std::chrono::steady_clock::now();
  // Failed uploads are logged and do not fail sync_all, so only the comparison of the count below
  // reveals them. The clock is read before that check.
  size_t synced = must(syncer.sync_all(), what);
  double wall = seconds_since(start);
  if (synced != static_cast<size_t>(files)) {
    std::fprintf(stderr, "%s: synced %zu of %d files\n", what, synced, files);
    std::exit(1);
  }
  report(what, files, megabytes, wall);
}

// --- Peer reference ---------------------------------------------------------

bool have_rclone() { return std::system("command -v rclone >/dev/null 2>&1") == 0; }

// Binds to port 0, which makes the kernel choose a free port, and reads the choice back with
// getsockname. Closing the socket releases the port for the server to bind.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// Probes by opening a connection and closing it at once; no request is sent.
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
    // argv points into the strings of args, so the loop takes them by reference and args must stay
    // unchanged until the spawn. The null pointer marks the end of the list.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "rclone", nullptr, nullptr, argv.data(), environ) != 0) std::abort();
    // Polls every 20 ms, for up to 10 seconds, until the server takes connections, so the
    // constructor returns with a usable server and its start-up stays out of the timing.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10); !accepts(port_);) {
      if (std::chrono::steady_clock::now() > deadline) std::abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Waiting after the signal reaps the child and ensures it has ended before the folder it serves
  // is removed.
  ~WebDavServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int port_;
  pid_t pid_ = 0;
};

void time_rclone(const fs::path& source, const fs::path& config, const char* what, int files, double megabytes) {
  TempDir target;
  // Declared after target, so it is destroyed first: the server stops before its folder goes.
  WebDavServer server(target.path());
  // RCLONE_CONFIG points at the benchmark's own path, which keeps the user's rclone settings out
  // of the comparison. `:webdav:` is a remote defined on the command line, so none has to be
  // configured.
  std::string command = "RCLONE_CONFIG='" + config.string() + "' rclone copy -q '" + source.string() +
                        "' :webdav: --webdav-url " + server.url();
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "%s: rclone copy failed\n", what);
    // A failed copy loses only its reference line; the program goes on and still returns 0.
    return;
  }
  report(what, files, megabytes, seconds_since(start));
}

}  // namespace

int main() {
  FakeService service;
  TempDir folder;
  // Kept apart from the synced folder, so the credentials and the index database are not
  // themselves scanned and uploaded.
  TempDir data;
  service.add_account("bench@example.com", "bench password");
  auto tokens = service.issue_tokens("bench@example.com");
  tavio::StoredCredentials credentials{.email = "bench@example.com",
                                       .tokens = {.access_token = tokens.access_token,
                                                  .refresh_token = tokens.refresh_token,
                                                  .access_token_expires_at = std::nullopt,
                                                  .user_id = std::nullopt}};
  // Must come before the client is created, which is given the path of this file.
  must(tavio::CredentialStore::save(data / "credentials.json", credentials), "credentials");
  auto api = std::make_shared<const tavio::api::ApiClient>(
      must(tavio::api::ApiClient::create(service.url(), data / "credentials.json"), "client"));
  tavio::Indexer index = must(tavio::Indexer::open(data / "index.db", folder.path()), "index");
  tavio::Syncer syncer(api, std::move(index), folder.path());

  // Decimal megabytes: 10,000 * 2,048 bytes is 20.48 MB, and 20 * 20,000,000 bytes is 400 MB.
  const double small_mb = kSmallFiles * kSmallBytes / 1e6;
  const double large_mb = kLargeFiles * kLargeBytes / 1e6;

  write_files(folder / "small", kSmallFiles, kSmallBytes, 1);
  // The scan brings the new files into the index, where sync_all finds them as unsynced. It runs
  // before the clock starts, so the figures cover the sync alone.
  must(syncer.seed_source_cache(), "scan");
  time_sync(syncer, "sync 10,000 small files", kSmallFiles, small_mb);
  service.clear_journal();

  write_files(folder / "large", kLargeFiles, kLargeBytes, 2);
  must(syncer.seed_source_cache(), "scan");
  // The small files were marked synced in the first run, so exactly kLargeFiles are expected here.
  time_sync(syncer, "sync 20 files of 20 MB", kLargeFiles, large_mb);

  // Emptied again so that the manifest pages counted below come from the unchanged run alone.
  service.clear_journal();
  tavio::log::Capture capture;
  auto start = std::chrono::steady_clock::now();
  must(syncer.sync_all(), "unchanged sync");
  double unchanged = seconds_since(start);
  // Warnings or errors from the syncer only add a note to the printed line; they do not change the
  // exit code.
  const bool clean = capture.messages(tavio::log::Level::Warn, "tavio_client::syncer").empty() &&
                     capture.messages(tavio::log::Level::Error, "tavio_client::syncer").empty();
  std::printf("%-32s %7.3f s  (%zu manifest pages, %zu remote files checked%s)\n", "full sync, nothing changed",
              unchanged, service.journal("GET", "/api/sync/manifest").size(), service.files().size(),
              clean ? "" : "; WARNINGS LOGGED");

  if (!have_rclone()) {
    std::printf("rclone not installed: peer reference skipped\n");
    return 0;
  }
  time_rclone(folder / "small", data / "rclone.conf", "rclone copy, 10,000 small files", kSmallFiles, small_mb);
  time_rclone(folder / "large", data / "rclone.conf", "rclone copy, 20 files of 20 MB", kLargeFiles, large_mb);
  return 0;
}
