/*
 * Builds a repeatable random site on disk: the folder tree is drawn in memory first, then each
 * folder gets an index page, and more pages and images fill up the wanted file count. Names,
 * sizes, content and placement come from one generator in Writer, so adding, removing or
 * reordering a draw changes the tree from there on. Writer also collects the paths and the byte
 * total that the caller gets back.
 */
#include "site_tree.h"

#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace tavio::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kDeepest = 5;

constexpr const char* kWords[] = {"about", "blog",   "guide",  "news",  "team",   "event",  "product",
                                  "photo", "travel", "recipe", "garden", "notes", "summer", "city",
                                  "coffee", "music", "design", "story", "the",   "and"};

class Writer {
 public:
  // The seed depends on the shape alone: 1,000 files in 598 folders give 1000 * 7919 + 598 =
  // 7,919,598.
  Writer(const fs::path& folder, SiteShape shape, const SiteFileWritten& written)
      : folder_(folder), written_(written), random_(static_cast<std::uint64_t>(shape.files) * 7919 + shape.folders) {}

  std::string word() { return kWords[random_() % std::size(kWords)]; }
  // The counter keeps slugs apart even when the same words are drawn, so no page or folder lands
  // on another.
  std::string slug() { return word() + "-" + word() + "-" + std::to_string(++names_); }
  bool one_in(unsigned n) { return random_() % n == 0; }
  std::size_t below(std::size_t n) { return random_() % n; }

  void page(const std::string& relative) {
    std::string text = "# " + word() + " " + std::to_string(++names_) + "\n\n";
    const std::size_t length = 400 + random_() % 2600;
    while (text.size() < length) {
      text += word();
      text += one_in(12) ? ".\n\n" : " ";
    }
    write(relative, text);
  }

  void image(const std::string& relative) {
    std::string bytes(4096 + random_() % (20 * 1024), '\0');
    // Fills whole steps of 8 bytes; up to seven bytes at the end stay zero.
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
      const std::uint64_t noise = random_();
      std::memcpy(bytes.data() + at, &noise, 8);
    }
    write(relative, bytes);
  }

  SiteTree done() { return std::move(tree_); }

 private:
  void write(const std::string& relative, std::string_view content) {
    const fs::path target = folder_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + target.string());
    if (written_) written_(relative, content);
    tree_.files.push_back(relative);
    tree_.bytes += content.size();
  }

  // Both are references, so the constructor's arguments must outlive the Writer.
  const fs::path& folder_;
  const SiteFileWritten& written_;
  std::mt19937_64 random_;
  int names_ = 0;  // keeps every name apart
  SiteTree tree_;
};

std::string joined(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

}  // namespace

SiteTree write_site_tree(const fs::path& folder, SiteShape shape, const SiteFileWritten& written) {
  // Files must outnumber folders because the root needs a page too: 598 folders take 599 index
  // pages.
  if (shape.files <= shape.folders) throw std::invalid_argument("a site needs a page in each folder");
  Writer writer(folder, shape, written);

  // Each new folder goes under the shallower of two picked at random among
  // those not yet at the deepest level: a few sections, most pages two to
  // four deep.
  struct Folder {
    std::string path;
    int depth;
  };
  std::vector<Folder> folders = {{"", 0}};
  std::vector<std::size_t> parents = {0};
  for (int i = 0; i < shape.folders; ++i) {
    const Folder& one = folders[parents[writer.below(parents.size())]];
    const Folder& other = folders[parents[writer.below(parents.size())]];
    const Folder& parent = one.depth <= other.depth ? one : other;
    std::string name = writer.slug();
    if (writer.one_in(50)) name[0] = static_cast<char>(name[0] - 'a' + 'A');
    // The new element is built in full before push_back can reallocate the vector, so `parent` is
    // still valid while it is read.
    folders.push_back({joined(parent.path, name), parent.depth + 1});
    if (folders.back().depth < kDeepest) parents.push_back(folders.size() - 1);
  }

  for (const Folder& each : folders) writer.page(joined(each.path, "index.md"));
  // Counts on from the index pages, root's included: with 1,000 files and 598 folders, `extra`
  // runs from 599 to 999 and adds 401 files.
  for (std::size_t extra = folders.size(); extra < static_cast<std::size_t>(shape.files); ++extra) {
    const std::string& dir = folders[writer.below(folders.size())].path;
    if (!writer.one_in(10)) {
      writer.page(joined(dir, writer.slug() + ".md"));
    } else if (writer.one_in(3)) {
      writer.image(joined(dir, "IMG_" + std::to_string(1000 + extra) + ".JPG"));
    } else {
      writer.image(joined(dir, writer.slug() + ".png"));
    }
  }
  return writer.done();
}

}  // namespace tavio::testing
