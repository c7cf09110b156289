#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace tavio::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVIO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVIO_SANITIZED 1
#endif
#endif

// Lets this process map at most `extra_bytes` more memory than it maps now,
// for tests of work that must stay small whatever its input: past the limit
// an allocation fails and the test with it. Sanitizers reserve terabytes of
// address space up front, so under them nothing is limited.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(std::size_t extra_bytes) {
    ::getrlimit(RLIMIT_AS, &previous_);
#ifndef TAVIO_SANITIZED
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit limited = previous_;
    limited.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + extra_bytes;
    ::setrlimit(RLIMIT_AS, &limited);
#endif
  }
  ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &previous_); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

 private:
  rlimit previous_{};
};

}  // namespace tavio::testing
