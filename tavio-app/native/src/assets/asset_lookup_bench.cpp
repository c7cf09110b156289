// Prints how long a request for the page's script takes: the lookup of its
// path and the decompression of its stored bytes, as the web view asks.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "assets/asset_store.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts in fractions of a millisecond, so times below one millisecond are not cut to zero.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  using namespace tavio::app;
  AssetStore store(embedded_asset_table());
  auto page = store.get("/index.html");
  if (!page) {
    fmt::print("no /index.html in the web build\n");
    return 1;
  }
  std::string html(page->begin(), page->end());
  std::smatch src;
  // Takes the first script tag with a src attribute. Its value serves as the lookup path
  // unchanged, so it has to start with "/" like the stored paths.
  if (!std::regex_search(html, src, std::regex(R"re(<script[^>]*\bsrc="([^"]+)")re"))) {
    fmt::print("/index.html loads no script\n");
    return 1;
  }
  std::string script = src[1].str();
  std::size_t stored = 0;
  // get() hands out only the content, so the compressed size has to be read from the entry itself.
  for (const AssetEntry& e : store.entries()) {
    if (e.path == script) stored = e.stored.size();
  }

  constexpr int kRounds = 50;
  std::vector<double> times;
  std::size_t content = 0;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    auto bytes = store.get(script);
    // The clock is read while bytes is still alive, so freeing the content is not part of the
    // measured time.
    times.push_back(ms(Clock::now() - start));
    content = bytes ? bytes->size() : 0;
  }
  std::sort(times.begin(), times.end());
  fmt::print("asset lookup and decompress of {} ({} bytes stored, {} bytes of content), {} rounds:\n", script, stored,
             content, kRounds);
  // With 50 sorted times the median shown is element 25, the upper of the two middle ones.
  fmt::print("  median {:.3f} ms, fastest {:.3f} ms, slowest {:.3f} ms\n", times[kRounds / 2], times.front(),
             times.back());

  auto start = Clock::now();
  constexpr int kMisses = 100000;
  int found = 0;
  for (int i = 0; i < kMisses; ++i) found += store.get("/not-stored.js").has_value();
  // Milliseconds times 1e6 are nanoseconds: 5 ms for all 100000 lookups would print as 50.0 ns
  // each.
  fmt::print("  a path that is not stored: {:.1f} ns per lookup ({} found)\n",
             ms(Clock::now() - start) * 1e6 / kMisses, found);
  return 0;
}
