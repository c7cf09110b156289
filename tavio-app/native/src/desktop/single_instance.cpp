/*
 * Uses an exclusive flock to admit one program per data folder, and a Unix stream socket to let a
 * refused start reach the one that runs. The first start calls claim, which locks, binds and
 * listens, and then serve, which hands the socket to the GLib main loop. A start that gets an
 * empty optional from claim can call show_running_instance, which derives the same socket path
 * from the same two folders. The order of lock, bind and serve matters: only the lock entitles its
 * holder to replace the socket file, and connections made before serve wait in the listen backlog.
 */
#include "desktop/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/os_error.h"
#include "base/sha256.h"

namespace tavio::app::desktop {
namespace {

// The whole protocol: connecting is the request, the client sends no bytes, and the line feed
// tells it that the answer is complete.
constexpr std::string_view kShown = "shown\n";
// A second start comes while the first may still be starting: its window
// answers once it is up.
constexpr int kAnswerWaitMs = 120'000;
constexpr auto kConnectWait = std::chrono::seconds(5);

// The socket of the program of `data_folder`; the runtime folder is
// owner-only, so no other user reaches it.
Result<sockaddr_un> socket_address(const std::filesystem::path& data_folder,
                                   const std::filesystem::path& runtime_folder) {
  std::error_code ec;
  // Resolving links and ".." gives two spellings of one folder the same socket name. If that
  // fails, the path is hashed as given, and both programs must then spell it alike.
  std::filesystem::path folder = std::filesystem::weakly_canonical(data_folder, ec);
  if (ec) folder = data_folder;
  // The name has 9 + 16 + 5 = 30 characters however long the data folder's path is, because
  // sun_path is short: with Linux's 108 bytes, a runtime folder of up to 76 characters fits beside
  // the slash and the final null.
  std::string path = (runtime_folder / ("instance-" + sha256_hex(folder.string()).substr(0, 16) + ".sock")).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return fail("The runtime folder's path is too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace

// Held through a unique_ptr so that its address survives moves of SingleInstance: the GLib source
// keeps a raw pointer to it.
struct SingleInstance::Listener {
  UniqueFd socket;
  std::string path;
  std::function<void()> show;
  guint source = 0;

  ~Listener() {
    // The source goes first, while the descriptor is still open; the socket member closes only
    // after this body. After an early failure path is still empty and unlink removes nothing.
    if (source != 0) g_source_remove(source);
    ::unlink(path.c_str());
  }

  static gboolean on_request(gint fd, GIOCondition, gpointer self) {
    auto* listener = static_cast<Listener*>(self);
    for (;;) {
      // The listening socket is non-blocking, so accept4 fails once the backlog is empty and the
      // loop ends instead of stalling the main loop.
      UniqueFd connection(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection.valid()) break;
      // The answer is sent only after show returns. MSG_NOSIGNAL keeps a client that has already
      // gone from raising SIGPIPE here.
      listener->show();
      (void)::send(connection.get(), kShown.data(), kShown.size(), MSG_NOSIGNAL);
    }
    return G_SOURCE_CONTINUE;
  }
};

Result<std::unique_ptr<SingleInstance::Listener>> SingleInstance::listen_for_requests(
    const std::filesystem::path& data_folder, const std::filesystem::path& runtime_folder) {
  sockaddr_un address = TRY(socket_address(data_folder, runtime_folder));
  auto listener = std::make_unique<Listener>();
  listener->socket = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener->socket.valid()) return fail(os_error_from_errno(errno).context("Cannot make a socket"));
  // Only the holder of the lock binds here, so a socket file there is stale.
  ::unlink(address.sun_path);
  listener->path = address.sun_path;
  // The mode is set before listen, so no connection is accepted under the wider one. Until listen
  // a client gets ECONNREFUSED, which it treats as a reason to retry.
  if (::bind(listener->socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::chmod(address.sun_path, 0600) != 0 || ::listen(listener->socket.get(), 8) != 0) {
    return fail(os_error_from_errno(errno).context("Cannot listen on " + listener->path));
  }
  return listener;
}

SingleInstance::SingleInstance(UniqueFd lock, Result<std::unique_ptr<Listener>> listener) : lock_(std::move(lock)) {
  if (listener) {
    listener_ = std::move(*listener);
  } else {
    unreachable_ = std::move(listener).error();
  }
}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
// Members are destroyed in reverse order, so the listener unlinks its socket file while lock_ is
// still held. With the lock released first, it could delete the file a successor has just bound.
SingleInstance::~SingleInstance() = default;

Result<std::optional<SingleInstance>> SingleInstance::claim(const std::filesystem::path& data_folder,
                                                            const Result<std::filesystem::path>& runtime_folder) {
  std::filesystem::path lock_file = data_folder / "tavio.lock";
  // Close-on-exec: the web engine's processes must not keep the lock.
  UniqueFd lock(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock.valid()) return fail(os_error_from_errno(errno).context("Cannot open " + lock_file.string()));
  // The kernel drops the lock when the descriptor closes, even after a crash, so a lock file left
  // on disk means nothing by itself.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<SingleInstance>();
    return fail(os_error_from_errno(errno).context("Cannot lock " + lock_file.string()));
  }

  // Without a listener the lock alone still keeps a second program out;
  // that one then says it cannot reach this one.
  auto listener = runtime_folder ? listen_for_requests(data_folder, *runtime_folder)
                                 : Result<std::unique_ptr<Listener>>(fail(runtime_folder.error()));
  return std::optional<SingleInstance>(SingleInstance(std::move(lock), std::move(listener)));
}

void SingleInstance::serve(std::function<void()> show) {
  if (unreachable_) log::warn(kShellLog, "A second start cannot ask for the window: {}", unreachable_->chain());
  if (listener_ == nullptr) return;
  // Set before the source is attached, so that on_request finds a callable as soon as the loop
  // polls the socket.
  listener_->show = std::move(show);
  listener_->source = g_unix_fd_add(listener_->socket.get(), G_IO_IN, &Listener::on_request, listener_.get());
}

Result<> show_running_instance(const std::filesystem::path& data_folder,
                               const Result<std::filesystem::path>& runtime_folder) {
  if (!runtime_folder) return fail(runtime_folder.error());
  sockaddr_un address = TRY(socket_address(data_folder, *runtime_folder));
  UniqueFd connection;
  // The running program binds its socket right after it takes the lock.
  auto deadline = std::chrono::steady_clock::now() + kConnectWait;
  for (;;) {
    // Each try takes a fresh socket, as the state of one after a failed connect is unspecified.
    // ENOENT means no file yet, ECONNREFUSED that nobody listens on it; other errors end the wait
    // at once.
    connection = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection.valid()) return fail(os_error_from_errno(errno).context("Cannot make a socket"));
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) break;
    int error = errno;
    if ((error != ENOENT && error != ECONNREFUSED) || std::chrono::steady_clock::now() > deadline) {
      return fail(os_error_from_errno(error).context("Cannot reach the running program at " +
                                                     std::string(address.sun_path)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string answer;
  pollfd wait{connection.get(), POLLIN, 0};
  // The timeout applies to each poll, not to the whole answer. A timeout, a poll error or a closed
  // connection leaves the answer incomplete, and the comparison below turns that into a failure.
  while (answer.find('\n') == std::string::npos && ::poll(&wait, 1, kAnswerWaitMs) == 1) {
    char buffer[16];
    ssize_t got = ::recv(connection.get(), buffer, sizeof(buffer), 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  if (answer != kShown) return fail("The running program did not show its window");
  return {};
}

}  // namespace tavio::app::desktop
