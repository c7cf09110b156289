// Times the scan for content the parser could abort on beside the parse it
// guards: 1 MB pages of tables and forms, without and with inline SVG icons.

#include <chrono>
#include <cstdio>
#include <string>

#include "html/dom.h"
#include "html/parser_abort.h"

namespace {

constexpr std::size_t kPageBytes = 1024 * 1024;

// Whole sections are appended until the size reaches kPageBytes, so a page ends up slightly over 1
// MB. With icons each section is longer, so that page holds fewer tables and forms than the plain
// one.
std::string page(bool icons) {
  const std::string icon =
      "<svg viewBox=\"0 0 24 24\" aria-hidden=\"true\"><title>Open</title><path d=\"M3 6h18M3 12h18\"/></svg>";
  std::string html = "<!DOCTYPE html><html><head><title>Page</title></head><body>";
  while (html.size() < kPageBytes) {
    html += "<section><h2>Prices</h2>" + (icons ? icon : "") +
            "<table><tr><th>Plan</th><td>Basic</td></tr><tr><th>Price</th><td>4 &euro;</td></tr></table>"
            "<form><select name=\"p\"><option>Basic</option><option>Pro</option></select></form>"
            "<p>Static <b>content</b> of the page, with <a href=\"/more\">a link</a>.</p></section>";
  }
  return html + "</body></html>";
}

template <class Work>
double milliseconds(int rounds, const Work& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
}

}  // namespace

int main() {
  for (bool icons : {false, true}) {
    // Without icons the page has no svg or math start tag, and may_abort_parser returns after a
    // single search for one. Only the page with icons times the full scan.
    const std::string html = page(icons);
    bool refused = false;
    const double scan = milliseconds(50, [&] { refused |= tavio::html::may_abort_parser(html); });
    // The parse makes the same check itself, so this figure already contains one scan and the two
    // are not to be added. A refusal in any round sticks in the flag, since a refused page would
    // give a meaningless time.
    const double parse = milliseconds(5, [&] { refused |= !tavio::html::parse_document(html); });
    if (refused) {
      std::fprintf(stderr, "the page was refused\n");
      return 1;
    }
    std::printf("%s: %zu KB page: scan %.2f ms, parse with the scan %.1f ms\n",
                icons ? "with an SVG icon per section" : "without SVG", html.size() / 1024, scan, parse);
  }
  return 0;
}
