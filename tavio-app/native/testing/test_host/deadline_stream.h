#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <httplib.h>

// The stream that the page server's router reads one request from and
// writes its answer to: a connected socket whose request head has already
// been read. Reads end at a deadline and after a byte budget, so that a
// client that trickles or floods its body cannot hold a thread or take
// memory without end; each write has a timeout of its own.
namespace tavio::app {

class DeadlineStream : public httplib::Stream {
 public:
  struct Limits {
    std::chrono::steady_clock::time_point read_deadline;
    std::uint64_t read_budget = 0;  // bytes after `head`
    std::chrono::milliseconds write_timeout{0};
  };

  // `head`: the bytes read so far, handed out first. The socket stays the caller's.
  DeadlineStream(int socket, std::string head, const Limits& limits);

  bool is_readable() const override;
  // False also once the peer has closed its side: an event stream ends with its page.
  bool is_writable() const override;
  ssize_t read(char* ptr, std::size_t size) override;
  ssize_t write(const char* ptr, std::size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return socket_; }

 private:
  int socket_;
  std::string head_;
  std::size_t head_read_ = 0;
  Limits limits_;
  std::uint64_t read_ = 0;
};

}  // namespace tavio::app
