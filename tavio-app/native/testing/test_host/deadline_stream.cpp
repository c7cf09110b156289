/*
 * Serves one connection as a byte stream that starts with bytes already taken from the socket.
 * Reads hand out that stored head first, then receive from the socket until one fixed deadline or
 * the byte budget is reached, so a client that trickles bytes gains no extra time. Each write
 * instead gets a fresh timeout. The socket is only borrowed: the caller keeps it open while the
 * stream is in use.
 */
#include "test_host/deadline_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace tavio::app {
namespace {

// Milliseconds left until `deadline`, 0 once it has passed.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  // Rounded up, so 0.4 ms left polls for 1 ms rather than returning early; the lower bound matters
  // because poll() takes a negative timeout as "wait forever".
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
}

// The answer of poll() for `events` within `timeout_ms`, retried on EINTR; 0 on timeout.
short wait_for(int socket, short events, int timeout_ms) {
  pollfd entry{socket, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 ? entry.revents : 0;
}

void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

DeadlineStream::DeadlineStream(int socket, std::string head, const Limits& limits)
    : socket_(socket), head_(std::move(head)), limits_(limits) {}

bool DeadlineStream::is_readable() const {
  // Stored head bytes are ready whatever the socket, deadline or budget say.
  if (head_read_ < head_.size()) return true;
  if (read_ >= limits_.read_budget) return false;
  return (wait_for(socket_, POLLIN, remaining_ms(limits_.read_deadline)) & (POLLIN | POLLHUP)) != 0;
}

bool DeadlineStream::is_writable() const {
  // POLLRDHUP makes a client that has closed its sending side count as gone, though write() itself
  // does not check for that.
  short ready = wait_for(socket_, POLLOUT | POLLRDHUP, static_cast<int>(limits_.write_timeout.count()));
  return (ready & POLLOUT) != 0 && (ready & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

ssize_t DeadlineStream::read(char* ptr, std::size_t size) {
  if (head_read_ < head_.size()) {
    // A read never mixes head and socket bytes: with 100 head bytes left and room for 4096, it
    // returns 100. These do not count against the budget.
    std::size_t count = std::min(size, head_.size() - head_read_);
    std::memcpy(ptr, head_.data() + head_read_, count);
    head_read_ += count;
    return static_cast<ssize_t>(count);
  }
  if (read_ >= limits_.read_budget || !is_readable()) return -1;
  // With 10 bytes of budget left, a 4096-byte read asks for 10, and the next one answers -1.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, limits_.read_budget - read_));
  ssize_t count = 0;
  do {
    count = ::recv(socket_, ptr, size, 0);
  } while (count < 0 && errno == EINTR);
  if (count > 0) read_ += static_cast<std::uint64_t>(count);
  return count;
}

ssize_t DeadlineStream::write(const char* ptr, std::size_t size) {
  if ((wait_for(socket_, POLLOUT, static_cast<int>(limits_.write_timeout.count())) & POLLOUT) == 0) return -1;
  ssize_t count = 0;
  do {
    // MSG_NOSIGNAL turns a write to a closed connection into -1 instead of a SIGPIPE that would
    // end the process.
    count = ::send(socket_, ptr, size, MSG_NOSIGNAL);
  } while (count < 0 && errno == EINTR);
  return count;
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // On failure `ip` and `port` keep the caller's values.
  if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) address_of(address, ip, port);
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) address_of(address, ip, port);
}

}  // namespace tavio::app
