// Prints how matching time grows with path length for patterns that make
// backtracking matchers explode, and the cost of a typical ignore set.
#include <chrono>
#include <cstdio>
#include <string>

#include "schema/glob.h"

namespace {

// Mean wall time of one f() in microseconds: the whole loop is timed once and divided by calls, so
// calls must be above zero.
template <class F>
double micros_per_call(int calls, F&& f) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / calls;
}

}  // namespace

int main() {
  auto glob = tavio::Glob::compile("*a*a*a*a*a*a*b");
  if (!glob) return 1;
  for (size_t length : {1'000, 10'000, 100'000}) {
    // A path of only 'a' never reaches the final b, so no match can end the search early.
    std::string path(length, 'a');
    bool matched = false;
    // matched is printed below, which gives the calls a visible result and keeps them from being
    // optimized away.
    double us = micros_per_call(20, [&] { matched |= glob->matches(path); });
    std::printf("*a*a*a*a*a*a*b over %zu chars: %.1f us per match (matched %d)\n", length, us, matched);
  }

  auto set = tavio::GlobSet::compile({"*.tmp", "**/node_modules/**", "drafts/*", "*.{psd,ai,sketch}", "build/**",
                                      "[Tt]humbs.db", "*~", "private/**/secret-*.md"});
  if (!set) return 1;
  // None of the eight patterns fits this path, so no early hit shortens the work.
  const std::string path = "content/blog/2024/spring/a-fairly-long-post-name-for-testing.md";
  int hits = 0;
  double us = micros_per_call(100'000, [&] { hits += set->matches(path); });
  std::printf("8-pattern set over a %zu-char path: %.2f us per path (hits %d)\n", path.size(), us, hits);
  return 0;
}
