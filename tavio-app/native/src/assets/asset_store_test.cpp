/*
 * Checks the asset store against two sources. The EmbeddedAssets tests compare the compiled-in
 * table with the web build's files on disk, so both must come from the same build. The OwnTable
 * fixture builds a small table in memory to try damaged streams, which the real table should not
 * contain. The remaining tests cover an empty table and content larger than the decompression
 * buffer.
 */
#include "assets/asset_store.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <array>
#include <set>

namespace tavio::app {
namespace {

namespace fs = std::filesystem;

// The directory of the web build, set as a macro when the tests are compiled.
const fs::path kWebDist = TAVIO_WEB_DIST;

// A file that cannot be opened reads as empty text. Binary mode keeps line ends as they are, which
// the byte comparison needs.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<fs::path> web_build_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kWebDist)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

std::string asset_path(const fs::path& file) { return "/" + file.lexically_relative(kWebDist).generic_string(); }

std::vector<std::uint8_t> brotli(std::string_view content) {
  // The buffer starts at the encoder's upper bound; the call sets size to the bytes written, and
  // the buffer is then cut to that.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()));
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                    reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(EmbeddedAssets, EveryFileOfTheWebBuildComesBackWhole) {
  AssetStore store(embedded_asset_table());
  std::vector<fs::path> files = web_build_files();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    auto content = store.get(asset_path(file));
    ASSERT_TRUE(content) << asset_path(file);
    EXPECT_EQ(text(*content), read_file(file)) << asset_path(file);
  }
}

TEST(EmbeddedAssets, EntriesAreTheFilesOfTheWebBuildInSlotOrder) {
  AssetStore store(embedded_asset_table());
  std::set<std::string> expected;
  for (const fs::path& file : web_build_files()) expected.insert(asset_path(file));
  std::set<std::string> listed;
  const AssetTable& table = embedded_asset_table();
  for (std::size_t slot = 0; slot < store.entries().size(); ++slot) {
    const AssetEntry& entry = store.entries()[slot];
    listed.insert(std::string(entry.path));
    // Each entry sits where the lookup goes for its path, and holds the
    // compressed bytes, not the content.
    EXPECT_EQ(path_slot(path_hashes(entry.path, table.key), table.pairs, store.entries().size()), slot);
    auto content = brotli_decompress(entry.stored);
    ASSERT_TRUE(content) << entry.path;
    // The leading "/" has to go, because joining an absolute path would replace kWebDist instead
    // of extending it.
    EXPECT_EQ(text(*content), read_file(kWebDist / entry.path.substr(1)));
  }
  // Comparing whole sets finds files missing from the table as well as entries with no file behind
  // them.
  EXPECT_EQ(listed, expected);
}

class NotStored : public ::testing::TestWithParam<const char*> {};

TEST_P(NotStored, FindsNothing) { EXPECT_EQ(AssetStore(embedded_asset_table()).get(GetParam()), std::nullopt); }

// Paths are not normalised: case, a query, a fragment, a doubled or missing slash each make
// another path, and "/" does not stand for the index page.
INSTANTIATE_TEST_SUITE_P(Paths, NotStored,
                         ::testing::Values("index.html", "/INDEX.HTML", "/Index.html", "/index.html?x=1",
                                           "/index.html#top", "", "/", "/index.html/", "//index.html",
                                           "/missing.png"));

std::string sha256_base64(const std::string& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_TRUE(EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr));
  unsigned char encoded[64];
  // The 32 digest bytes become 44 characters and a closing zero, which fit the 64-byte buffer.
  int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(size));
}

TEST(EmbeddedAssets, ScriptHashIsTheDigestOfTheScriptThePageLoads) {
  AssetStore store(embedded_asset_table());
  auto page = store.get("/index.html");
  ASSERT_TRUE(page);
  std::smatch src;
  std::string html = text(*page);
  ASSERT_TRUE(std::regex_search(html, src, std::regex(R"re(<script[^>]*\bsrc="([^"]+)")re")));
  auto script = store.get(src[1].str());
  ASSERT_TRUE(script) << src[1];
  std::string hash = "'sha256-" + sha256_base64(text(*script)) + "'";
  // 8 characters of "'sha256-", 44 of base64 and the closing quote.
  EXPECT_EQ(hash.size(), 53u);
  // The page's own inline scripts (the theme's, the early sign-in check) are named by their hashes too.
  std::vector<std::string> own;
  // Matches bare script tags only, so the one with a src attribute is left out. [\s\S] also takes
  // line breaks, which a dot would not.
  const std::regex inline_script(R"re(<script>([\s\S]*?)</script>)re");
  for (std::sregex_iterator it(html.begin(), html.end(), inline_script), end; it != end; ++it) {
    own.push_back("'sha256-" + sha256_base64((*it)[1].str()) + "'");
  }
  ASSERT_FALSE(own.empty());
  // The order counts: the global hash first, then the page's own in document order. These are
  // views into hash and own, so own must be complete before they are taken.
  std::vector<std::string_view> expected{hash};
  expected.insert(expected.end(), own.begin(), own.end());
  EXPECT_EQ(store.csp_hashes("/index.html"), expected);
  EXPECT_EQ(store.csp_hashes("/favicon.png"), std::vector<std::string_view>{hash});
}

// A table of our own: one good entry and one whose bytes are damaged.
class OwnTable : public ::testing::Test {
 protected:
  OwnTable() {
    good_ = brotli("hello, world");
    cut_ = brotli(std::string(10000, 'x') + "tail");
    // Half a stream makes the decoder ask for input that is not there.
    cut_.resize(cut_.size() / 2);
    trailing_ = brotli("body");
    // One byte after a complete stream, to reach the check for leftover bytes.
    trailing_.push_back(0);
    // The entries only view the three vectors, so these must not be resized from here on.
    entries_[0] = {"/good.txt", good_};
    entries_[1] = {"/cut.txt", cut_};
    entries_[2] = {"/trailing.txt", trailing_};
    // A key and one pair that send the three paths to three slots.
    for (std::uint64_t key = 1;; ++key) {
      // Tries keys in turn until no two paths share a slot. With the single pair {1, 0} the slot
      // is (f1 + f2) modulo 3, so a new key is the only way to move the paths.
      std::set<std::size_t> slots;
      for (const AssetEntry& e : entries_) slots.insert(*path_slot(path_hashes(e.path, key), pairs_, 3));
      if (slots.size() == 3) {
        table_.key = key;
        break;
      }
    }
    // The lookup uses the slot as an index, so each entry must be moved to the place its path
    // hashes to.
    std::array<AssetEntry, 3> placed;
    for (const AssetEntry& e : entries_) placed[*path_slot(path_hashes(e.path, table_.key), pairs_, 3)] = e;
    entries_ = placed;
    table_.pairs = pairs_;
    table_.entries = entries_;
  }

  std::vector<std::uint8_t> good_, cut_, trailing_;
  std::array<AssetEntry, 3> entries_;
  Displacement pairs_[1] = {{1, 0}};
  AssetTable table_;
};

TEST_F(OwnTable, DamagedBytesAreNotFound) {
  AssetStore store(table_);
  EXPECT_EQ(store.get("/good.txt").transform(text), "hello, world");
  EXPECT_EQ(store.get("/cut.txt"), std::nullopt);
  EXPECT_EQ(store.get("/trailing.txt"), std::nullopt);
  // The table has neither global hashes nor a page index, so even a stored path has no hashes.
  EXPECT_TRUE(store.csp_hashes("/good.txt").empty());
}

TEST(EmptyTable, FindsNothing) {
  AssetTable empty;
  AssetStore store(empty);
  // Without pairs path_slot gives no slot, so no modulo by zero and no access to the empty entries
  // takes place.
  EXPECT_EQ(store.get("/index.html"), std::nullopt);
  EXPECT_TRUE(store.entries().empty());
}

TEST(BrotliDecompress, ContentLargerThanTheStepsComesBackWhole) {
  std::string content;
  // Each number adds at least two characters, so the content has 100000 bytes or more and passes
  // through the 4096-byte output buffer many times.
  for (int i = 0; i < 50000; ++i) content += std::to_string(i * 7919 % 10007) + ",";
  auto stored = brotli(content);
  auto back = brotli_decompress(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(text(*back), content);
}

}  // namespace
}  // namespace tavio::app
