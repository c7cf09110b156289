// Paths of the page and of the chunk manifest resolved to the files of a
// real bound folder that has a sibling and an outside tree within reach of
// links. A resolved path lies inside the folder (canonical paths, component
// by component); a read never shows a file from outside; a write goes to a
// folder inside and changes nothing outside. The input is the requested
// path, with "@" standing for the absolute path of the tree that holds the
// folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "commands/bound_folder.h"
#include "fuzz_check.h"
#include "lies_inside.h"
#include "local_files_test_support.h"
#include "memory_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using tavio::app::BoundFolder;
using tavio::app::testing::HostileTree;

bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// What the bound folder holds, links not followed, so that a write can be
// undone by building the tree afresh.
std::map<std::string, std::string> folder_listing(const fs::path& folder) {
  std::map<std::string, std::string> listing;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    std::error_code ec;
    listing[it->path().lexically_relative(folder).string()] =
        it->is_regular_file() ? std::to_string(fs::file_size(it->path(), ec)) : "";
  }
  return listing;
}

struct Fixture {
  std::unique_ptr<HostileTree> tree = std::make_unique<HostileTree>();
  std::map<std::string, std::string> outside = tree->outside_listing();
  std::map<std::string, std::string> inside = folder_listing(tree->site());
};

Fixture& fixture() {
  static const bool in_memory = (use_memory_temp_folder(), true);
  static Fixture made;
  FUZZ_CHECK(in_memory);
  return made;
}

std::string requested_path(std::string_view input, const fs::path& root) {
  std::string path;
  for (char c : input) {
    if (c == '@') {
      path += root.native();
    } else {
      path += c;
    }
  }
  return path;
}

fs::path folder_of(const tavio::app::WriteTarget& target) {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(target.folder.get()), ec);
  FUZZ_CHECK(!ec);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fixture& f = fixture();
  const std::string path = requested_path(std::string_view(reinterpret_cast<const char*>(data), size), f.tree->root());
  auto bound = BoundFolder::open(f.tree->site());
  FUZZ_CHECK(bound);
  const fs::path folder = fs::canonical(f.tree->site());

  if (auto file = bound->resolve(path)) {
    fs::path joined = folder;
    for (const std::string& name : file->names) {
      FUZZ_CHECK(plain_name(name));
      joined /= name;
    }
    std::error_code ec;
    const fs::path canonical = fs::canonical(joined, ec);
    FUZZ_CHECK(!ec && canonical == joined && lies_inside(canonical, folder));
  }
  if (auto text = bound->read_text(path)) {
    FUZZ_CHECK(*text != "secret" && *text != "# other");
  }
  if (auto target = bound->prepare_write(path)) {
    FUZZ_CHECK(plain_name(target->name));
    FUZZ_CHECK(lies_inside(folder_of(*target), folder));
    (void)BoundFolder::replace(*target, "written");
  }
  FUZZ_CHECK(f.tree->outside_listing() == f.outside);
  if (folder_listing(f.tree->site()) != f.inside) f = Fixture{};
  return 0;
}
