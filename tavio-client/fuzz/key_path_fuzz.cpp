// File keys, from the index and the service, back to the files of a real
// folder. What a key resolves to lies inside the folder (canonical paths,
// component by component; the folder's links all lead inside), has that
// key, and is found alike by both lookups and by a resolver that has seen
// other keys before, whose exists agrees. The input is keys, one per line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "indexer/key_path.h"
#include "lies_inside.h"
#include "temp_dir.h"
#include "text/keys.h"
#include "text/utf8.h"

namespace {

namespace fs = std::filesystem;
using tavio::KeyResolver;

void build(const tavio::testing::TempDir& made) {
  for (const char* file : {"Docs/ReadMe.md", "docs/other.md", "A/B/c.md", "a/other.md", "\xC3\x84rger/\xCE\xA3.md",
                           "Back\\Slash.md", "back/slash.md", "\xCE\xA3\xCE\x91\xCE\xA3.md", "\xC4\xB0.md", "x",
                           "X/y.md", "deep/1/2/3/f.md", "bad\xFFname.md"}) {
    made.write(std::string("root/") + file, "x");
  }
  made.write("outside/Docs/ReadMe.md", "x");
  fs::create_directory_symlink("Docs", made / "root/link_in");
  fs::create_directory_symlink(".", made / "root/loop");
  fs::create_symlink("../A/B/c.md", made / "root/deep/file_link.md");
  fs::create_symlink("nowhere", made / "root/dangling");
}

const tavio::testing::TempDir& folder() {
  static const tavio::testing::TempDir dir;
  static const bool built = (build(dir), true);
  FUZZ_CHECK(built);
  return dir;
}

void check_found(const fs::path& root, std::string_view key, const fs::path& found) {
  const std::string& text = found.native();
  FUZZ_CHECK(text == root.native() || text.starts_with(root.native() + "/"));
  std::error_code ec;
  const fs::path canonical = fs::canonical(found, ec);
  FUZZ_CHECK(!ec);
  FUZZ_CHECK(lies_inside(canonical, fs::canonical(root)));
  if (tavio::is_valid_utf8(key)) {
    const std::string relative = text.size() > root.native().size() ? text.substr(root.native().size() + 1) : "";
    FUZZ_CHECK(tavio::path_key(relative) == tavio::normalize_path_key(key));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path root = folder() / "root";
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> keys;
  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = std::min(input.find('\n', start), input.size());
    keys.push_back(input.substr(start, end - start));
    start = end + 1;
  }

  KeyResolver seen(root);
  for (std::string_view key : keys) {
    auto exact_first = KeyResolver(root).resolve(key);
    auto listing = KeyResolver(root, KeyResolver::Lookup::Listing).resolve(key);
    auto after_others = seen.resolve(key);
    auto there = seen.exists(key);
    FUZZ_CHECK(exact_first.has_value() == listing.has_value());
    FUZZ_CHECK(exact_first.has_value() == after_others.has_value());
    FUZZ_CHECK(exact_first.has_value() == there.has_value());
    if (!exact_first) continue;
    FUZZ_CHECK(exact_first->has_value() == listing->has_value());
    FUZZ_CHECK(*exact_first == *after_others);
    FUZZ_CHECK(exact_first->has_value() == *there);
    if (*exact_first) {
      check_found(root, key, **exact_first);
      check_found(root, key, **listing);
    }
  }
  return 0;
}
