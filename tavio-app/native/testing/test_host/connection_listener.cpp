#include "test_host/connection_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "base/os_error.h"

namespace tavio::app {
namespace {

using Clock = std::chrono::steady_clock;

// Room for the framing of a chunked body on top of its bytes.
constexpr std::uint64_t kBodyFraming = 1 << 20;
// After an answer that left a body unread, the time given to the client to
// stop sending, so that closing does not reset the connection under it.
constexpr auto kLinger = std::chrono::seconds(1);

// True when the socket has bytes (or its end) to read before `deadline`;
// a deadline that has passed still looks at what is there already.
bool readable_before(int socket, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{socket, POLLIN, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left, 0)));
    if (ready >= 0 || errno != EINTR) return ready > 0;
  }
}

// An answer of the listener itself, before any router sees the request.
void answer_plainly(int socket, std::string_view status) {
  std::string text = "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  (void)::send(socket, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// An answer to a connection whose head was still coming, on the accepting
// thread, which must not linger: what the client sent is dropped unread.
void refuse_waiting(int socket, std::string_view status) {
  answer_plainly(socket, status);
  ::shutdown(socket, SHUT_WR);
  char buffer[8192];
  while (::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

// How long the accepting thread sleeps at most, so that it sees a stop.
constexpr auto kTick = std::chrono::milliseconds(200);

// Closes our side gently: closing with unread bytes would reset the
// connection, and a client still sending a body it was refused might lose
// the answer; such a client gets a moment to stop.
void finish(int socket) {
  ::shutdown(socket, SHUT_WR);
  const auto until = Clock::now() + kLinger;
  char buffer[8192];
  if (!readable_before(socket, Clock::now())) return;
  while (Clock::now() < until && readable_before(socket, until)) {
    ssize_t count = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) return;
  }
}

}  // namespace

ConnectionListener::ConnectionListener(const Limits& limits, Privileged privileged, Serve serve)
    : limits_(limits),
      privileged_(std::move(privileged)),
      serve_(std::move(serve)),
      connections_(std::in_place, 2 * limits.max_connections) {}

ConnectionListener::~ConnectionListener() { stop(); }

Result<int> ConnectionListener::listen(int port) {
  auto refused = [port] {
    return fail(os_error_from_errno(errno).context("Cannot listen on 127.0.0.1:" + std::to_string(port)));
  };
  UniqueFd listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listening.valid()) return refused();
  int on = 1;
  ::setsockopt(listening.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listening.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening.get(), SOMAXCONN) != 0) {
    return refused();
  }
  socklen_t length = sizeof address;
  if (::getsockname(listening.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return refused();
  listening_ = std::move(listening);
  return static_cast<int>(ntohs(address.sin_port));
}

void ConnectionListener::start() {
  acceptor_ = std::thread([this] { accept_connections(); });
}

void ConnectionListener::stop() {
  {
    MutexLock lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (int connection : open_) ::shutdown(connection, SHUT_RDWR);
  }
  // Ends the acceptor's accept() with an error.
  if (listening_.valid()) ::shutdown(listening_.get(), SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  connections_.reset();
}

bool ConnectionListener::stopping() {
  MutexLock lock(mutex_);
  return stopping_;
}

// One thread waits on the listening socket and on every head still coming,
// so that a connection that sends nothing costs a descriptor, not a thread.
void ConnectionListener::accept_connections() {
  std::vector<Waiting> waiting;
  std::vector<pollfd> entries;
  while (!stopping()) {
    auto until = Clock::now() + kTick;
    entries.assign(1, pollfd{listening_.get(), POLLIN, 0});
    for (const Waiting& one : waiting) {
      entries.push_back(pollfd{one.connection.get(), POLLIN, 0});
      until = std::min(until, one.deadline);
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    int ready = ::poll(entries.data(), entries.size(), static_cast<int>(std::max<std::int64_t>(left, 0)));
    if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Readable heads first: the entries name the connections waiting before this accept.
    std::vector<Waiting> still;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      bool readable = ready > 0 && entries[i + 1].revents != 0;
      if (readable ? read_more(waiting[i]) : Clock::now() < waiting[i].deadline) {
        still.push_back(std::move(waiting[i]));
      } else if (!readable) {
        refuse_waiting(waiting[i].connection.get(), "408 Request Timeout");
      }
    }
    waiting = std::move(still);
    if (ready > 0 && entries[0].revents != 0) accept_one(waiting);
  }
}

void ConnectionListener::accept_one(std::vector<Waiting>& waiting) {
  UniqueFd connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  const auto accepted = Clock::now();
  if (!connection.valid()) {
    // Out of descriptors, say: wait a little rather than spin.
    if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return;
  }
  if (waiting.size() >= limits_.max_waiting_heads) {
    // The one waiting longest is the likeliest to send nothing.
    auto oldest = std::min_element(waiting.begin(), waiting.end(),
                                   [](const Waiting& a, const Waiting& b) { return a.deadline < b.deadline; });
    refuse_waiting(oldest->connection.get(), "408 Request Timeout");
    waiting.erase(oldest);
  }
  waiting.push_back(Waiting{std::move(connection), accepted + limits_.head_timeout, {}});
}

bool ConnectionListener::read_more(Waiting& waiting) {
  const int socket = waiting.connection.get();
  char buffer[8192];
  ssize_t count = ::recv(socket, buffer, std::min(sizeof buffer, limits_.max_head_bytes - waiting.head.size()), 0);
  if (count < 0) return errno == EINTR || errno == EAGAIN;
  if (count == 0) return false;
  waiting.head.append(buffer, static_cast<std::size_t>(count));
  if (waiting.head.find("\r\n\r\n") != std::string::npos) {
    hand_on(waiting);
    return false;
  }
  if (waiting.head.size() >= limits_.max_head_bytes) {
    refuse_waiting(socket, "431 Request Header Fields Too Large");
    return false;
  }
  return true;
}

void ConnectionListener::hand_on(Waiting& waiting) {
  const int socket = waiting.connection.get();
  std::string_view head(waiting.head);
  const bool privileged = privileged_(head.substr(0, head.find("\r\n\r\n") + 4));
  if (!admit(socket, privileged)) {
    refuse_waiting(socket, "503 Service Unavailable");
    return;
  }
  // The router reads and writes with deadlines of its own.
  int flags = ::fcntl(socket, F_GETFL);
  ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
  connections_->spawn([this, connection = std::make_shared<UniqueFd>(std::move(waiting.connection)),
                       head = std::move(waiting.head), privileged]() mutable {
    serve_connection(std::move(*connection), std::move(head), privileged);
  });
}

void ConnectionListener::serve_connection(UniqueFd connection, std::string head, bool privileged) {
  const int socket = connection.get();
  DeadlineStream stream(socket, std::move(head),
                        {.read_deadline = Clock::now() + limits_.body_timeout,
                         .read_budget = limits_.max_body_bytes + kBodyFraming,
                         .write_timeout = limits_.write_timeout});
  serve_(stream);
  finish(socket);
  release(socket, privileged);
}

bool ConnectionListener::admit(int connection, bool privileged) {
  MutexLock lock(mutex_);
  std::size_t of_kind = privileged ? open_privileged_ : open_.size() - open_privileged_;
  if (stopping_ || of_kind >= limits_.max_connections) return false;
  open_.insert(connection);
  if (privileged) ++open_privileged_;
  return true;
}

void ConnectionListener::release(int connection, bool privileged) {
  MutexLock lock(mutex_);
  open_.erase(connection);
  if (privileged) --open_privileged_;
}

}  // namespace tavio::app
