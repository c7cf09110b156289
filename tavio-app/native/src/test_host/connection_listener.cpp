#include "test_host/connection_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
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

enum class Head { Whole, TooLarge, TooSlow, Gone };

// Reads up to the blank line that ends the request head; what came after it
// stays in `head` for the router.
Head read_head(int socket, Clock::time_point deadline, std::size_t max_bytes, std::string& head) {
  char buffer[8192];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() >= max_bytes) return Head::TooLarge;
    if (Clock::now() >= deadline || !readable_before(socket, deadline)) return Head::TooSlow;
    ssize_t count = ::recv(socket, buffer, std::min(sizeof buffer, max_bytes - head.size()), 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return Head::Gone;
    head.append(buffer, static_cast<std::size_t>(count));
  }
  return Head::Whole;
}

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

ConnectionListener::ConnectionListener(const Limits& limits, Serve serve)
    : limits_(limits), serve_(std::move(serve)), connections_(std::in_place, limits.max_connections) {}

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

void ConnectionListener::accept_connections() {
  for (;;) {
    UniqueFd connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    const int accept_error = errno;
    const auto accepted = Clock::now();
    if (!connection.valid()) {
      {
        MutexLock lock(mutex_);
        if (stopping_) return;
      }
      // Out of descriptors, say: wait a little rather than spin.
      if (accept_error != EINTR && accept_error != ECONNABORTED) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      continue;
    }
    if (!admit(connection.get())) {
      answer_plainly(connection.get(), "503 Service Unavailable");
      continue;
    }
    connections_->spawn([this, socket = std::make_shared<UniqueFd>(std::move(connection)), accepted]() mutable {
      serve_connection(std::move(*socket), accepted);
    });
  }
}

void ConnectionListener::serve_connection(UniqueFd connection, Clock::time_point accepted) {
  const int socket = connection.get();
  std::string head;
  switch (read_head(socket, accepted + limits_.head_timeout, limits_.max_head_bytes, head)) {
    case Head::Whole: {
      DeadlineStream stream(socket, std::move(head),
                            {.read_deadline = Clock::now() + limits_.body_timeout,
                             .read_budget = limits_.max_body_bytes + kBodyFraming,
                             .write_timeout = limits_.write_timeout});
      serve_(stream);
      break;
    }
    case Head::TooLarge: answer_plainly(socket, "431 Request Header Fields Too Large"); break;
    case Head::TooSlow: answer_plainly(socket, "408 Request Timeout"); break;
    case Head::Gone: break;
  }
  finish(socket);
  release(socket);
}

bool ConnectionListener::admit(int connection) {
  MutexLock lock(mutex_);
  if (stopping_ || open_.size() >= limits_.max_connections) return false;
  open_.insert(connection);
  return true;
}

void ConnectionListener::release(int connection) {
  MutexLock lock(mutex_);
  open_.erase(connection);
}

}  // namespace tavio::app
