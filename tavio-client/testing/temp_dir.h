#pragma once

#include <filesystem>
#include <string_view>

namespace tavio::testing {

// A fresh folder under the system's temporary folder, removed with its
// content on destruction. No component of its path begins with a dot.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

  // Writes `content` to the relative path, creating parent folders.
  std::filesystem::path write(std::string_view relative, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace tavio::testing
