#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "base/error.h"
#include "base/mutex.h"
#include "base/unique_fd.h"
#include "core/worker_pool.h"
#include "test_host/deadline_stream.h"

namespace tavio::app {

// Locking: the open connections and the stopping flag are protected by mutex_.

// Accepts the page server's connections on 127.0.0.1 and guards them before
// a request reaches the router: at most `max_connections` are open at once
// (one more is answered 503 and closed), each on a thread of its own; a
// request head must arrive whole within `head_timeout` and `max_head_bytes`
// (else 408 or 431); what follows is read within `body_timeout` and a budget
// a little above `max_body_bytes`. One request per connection.
class ConnectionListener {
 public:
  struct Limits {
    std::size_t max_connections = 0;
    std::size_t max_head_bytes = 0;
    std::chrono::milliseconds head_timeout{};  // from the connection's accept
    std::uint64_t max_body_bytes = 0;
    std::chrono::milliseconds body_timeout{};  // from the head's end
    std::chrono::milliseconds write_timeout{};  // for each write
  };
  // Reads the request, whose head is in the stream already, and answers it.
  using Serve = std::function<void(DeadlineStream&)>;

  ConnectionListener(const Limits& limits, Serve serve);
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
  void accept_connections();
  void serve_connection(UniqueFd connection, std::chrono::steady_clock::time_point accepted);
  bool admit(int connection);
  void release(int connection);

  Limits limits_;
  Serve serve_;
  UniqueFd listening_;
  std::thread acceptor_;
  std::optional<WorkerPool> connections_;

  Mutex mutex_;
  std::set<int> open_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace tavio::app
