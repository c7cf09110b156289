#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/mutex.h"
#include "base/unique_fd.h"
#include "core/worker_pool.h"
#include "test_host/deadline_stream.h"

namespace tavio::app {

// Locking: the served connections, their counts and the stopping flag are
// protected by mutex_.

// Accepts the page server's connections on 127.0.0.1 and guards them before
// a request reaches the router. Heads are read on the accepting thread, up
// to `max_waiting_heads` at once (a newer connection pushes out the one
// waiting longest); a head must arrive whole within `head_timeout` and
// `max_head_bytes` (else 408 or 431). A whole head is then served on a
// thread of its own: `max_connections` are kept for the requests that
// `privileged` admits (the page's own calls) and as many for all others,
// one more of a kind being answered 503. What follows the head is read
// within `body_timeout` and a budget a little above `max_body_bytes`. One
// request per connection.
class ConnectionListener {
 public:
  struct Limits {
    std::size_t max_connections = 0;
    std::size_t max_waiting_heads = 0;
    std::size_t max_head_bytes = 0;
    std::chrono::milliseconds head_timeout{};  // from the connection's accept
    std::uint64_t max_body_bytes = 0;
    std::chrono::milliseconds body_timeout{};  // from the head's end
    std::chrono::milliseconds write_timeout{};  // for each write
  };
  // Reads the request, whose head is in the stream already, and answers it.
  using Serve = std::function<void(DeadlineStream&)>;
  // Whether a whole request head is one of the page's own calls.
  using Privileged = std::function<bool(std::string_view head)>;

  ConnectionListener(const Limits& limits, Privileged privileged, Serve serve);
  ~ConnectionListener();
  ConnectionListener(const ConnectionListener&) = delete;
  ConnectionListener& operator=(const ConnectionListener&) = delete;

  // Listens on 127.0.0.1:`port` (0: any free port); answers the port.
  Result<int> listen(int port);
  // Accepts connections on a thread of its own, from now until stop().
  void start();
  int socket() const { return listening_.get(); }
  // Stops accepting, cuts every open connection and waits for their threads.
  void stop();

 private:
  // A connection whose head is still coming; the accepting thread's own.
  struct Waiting {
    UniqueFd connection;
    std::chrono::steady_clock::time_point deadline;
    std::string head;
  };

  void accept_connections();
  bool stopping();
  void accept_one(std::vector<Waiting>& waiting);
  // False once the connection is done with: answered, handed on or gone.
  bool read_more(Waiting& waiting);
  void hand_on(Waiting& waiting);
  void serve_connection(UniqueFd connection, std::string head, bool privileged);
  bool admit(int connection, bool privileged);
  void release(int connection, bool privileged);

  Limits limits_;
  Privileged privileged_;
  Serve serve_;
  UniqueFd listening_;
  std::thread acceptor_;
  std::optional<WorkerPool> connections_;

  Mutex mutex_;
  std::set<int> open_ GUARDED_BY(mutex_);
  std::size_t open_privileged_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace tavio::app
