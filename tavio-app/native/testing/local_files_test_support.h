#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "base/file_io.h"
#include "base/file_limits.h"
#include "temp_dir.h"

// A bound folder `site` beside the places a hostile path may aim at: a
// sibling whose name begins with the folder's name and an outside tree
// holding a secret, reached from inside by links.
namespace tavio::app::testing {

class HostileTree {
 public:
  HostileTree() {
    root_.write("site/a.md", "# A");
    root_.write("site/sub/b.md", "# B");
    root_.write("site/back\\slash.md", "# back");
    root_.write("site-other/x.md", "# other");
    root_.write("outside/secret.txt", "secret");
    root_.write("outside/hard.txt", "hard");
    namespace fs = std::filesystem;
    fs::create_symlink("sub/b.md", site() / "in-link");
    fs::create_symlink("../outside/secret.txt", site() / "out-link");
    fs::create_symlink("../outside/nothing.txt", site() / "dangling");
    fs::create_symlink("../outside", site() / "outdir-link");
    fs::create_hard_link(root_ / "outside/hard.txt", site() / "hard.md");
  }

  std::filesystem::path site() const { return root_ / "site"; }
  const std::filesystem::path& root() const { return root_.path(); }

  // Every entry outside the bound folder with what it holds: its content,
  // link target or kind, and its mode.
  std::map<std::string, std::string> outside_listing() const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> listing;
    for (auto it = fs::recursive_directory_iterator(root()); it != fs::recursive_directory_iterator(); ++it) {
      const fs::path relative = it->path().lexically_relative(root());
      if (relative == "site") {
        it.disable_recursion_pending();
        continue;
      }
      struct stat info {};
      ::lstat(it->path().c_str(), &info);
      std::string held = std::to_string(info.st_mode) + " ";
      if (it->is_symlink()) {
        held += "-> " + fs::read_symlink(it->path()).string();
      } else if (it->is_regular_file()) {
        held += read_text_file(it->path(), kSourceFileLimit).value().value_or("");
      }
      listing[relative.string()] = held;
    }
    return listing;
  }

 private:
  tavio::testing::TempDir root_;
};

}  // namespace tavio::app::testing
