#include "json/plain_run.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "json/reader.h"
#include "json/writer.h"

namespace tavio::json {
namespace {

std::size_t plain_run_byte_by_byte(const std::string& text) {
  std::size_t n = 0;
  while (n < text.size() && is_plain(text[n])) ++n;
  return n;
}

// Two bytes of every value at each place within and across the eight-byte
// words the run is read in: what stops it first is the first byte that is not
// plain, whatever follows.
TEST(PlainRun, StopsAtTheFirstByteThatIsNotPlain) {
  for (std::size_t at : {0u, 3u, 6u, 7u, 8u, 13u, 15u, 16u}) {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        std::string text(at, 'a');
        text += static_cast<char>(first);
        text += static_cast<char>(second);
        text.append(9, 'z');
        const std::size_t run = plain_run(text.data(), text.data() + text.size());
        if (run != plain_run_byte_by_byte(text)) {
          FAIL() << "at " << at << ", bytes " << first << " and " << second << ": run of " << run;
        }
      }
    }
  }
}

// A string that needs escapes, or is not ASCII, at any place of a word reads
// back as it was written.
TEST(PlainRun, StringsReadBackAsWrittenWhereverTheirEscapesFall) {
  for (const std::string& special : std::initializer_list<std::string>{"\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\xc3\xbc", "\x7f"}) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text = std::string(at, 'p') + special + std::string(11, 'q');
      SCOPED_TRACE(at);
      Writer out;
      out.string(text);
      Reader in(out.text());
      std::string back;
      ASSERT_TRUE(in.read_string(back) && in.finish()) << out.text();
      EXPECT_EQ(back, text);
    }
  }
}

}  // namespace
}  // namespace tavio::json
