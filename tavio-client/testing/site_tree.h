#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavio::testing {

// How many files a site's folder holds, and in how many folders below it.
struct SiteShape {
  int files = 0;
  int folders = 0;
};

// As counted on real sites of small files: most folders are a page with its
// few images, so a folder holds two to five files.
inline constexpr SiteShape kSite1k{.files = 1'000, .folders = 598};
inline constexpr SiteShape kSite10k{.files = 10'000, .folders = 3'907};
inline constexpr SiteShape kSite50k{.files = 50'000, .folders = 11'207};

struct SiteTree {
  std::vector<std::string> files;  // "/"-separated, relative to the folder, as on disk
  std::uint64_t bytes = 0;
};

// Called with each file written: its relative path and its content.
using SiteFileWritten = std::function<void(std::string_view relative, std::string_view content)>;

// Writes a site of exactly `shape.files` files in `shape.folders` nested
// folders (up to five deep) under `folder`: a Markdown page of 400 to
// 3,000 bytes in each folder, and more pages and a few images of 4 to
// 24 KiB beside some. A few folders and images have capitals in their
// names, as a camera or a careless rename leaves them. The same shape writes
// the same tree.
SiteTree write_site_tree(const std::filesystem::path& folder, SiteShape shape,
                         const SiteFileWritten& written = nullptr);

}  // namespace tavio::testing
