// tavio-asset-table DIST OUT.cpp
//
// Run by the build after the web build: brotli-compresses every file of the
// web build output DIST, finds a perfect-hash layout for their paths and
// writes OUT.cpp, which holds the asset table as constant data, together
// with the content-security hashes of the scripts that index.html loads and
// of the scripts it holds inline.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "assets/perfect_hash.h"

namespace fs = std::filesystem;
using tavio::app::Displacement;
using tavio::app::path_hashes;
using tavio::app::path_slot;
using tavio::app::PathHashes;

namespace {

struct File {
  std::string path;  // "/assets/index.js"
  std::string content;
  std::string stored;
};

struct Layout {
  std::uint64_t key = 0;
  std::vector<Displacement> pairs;
  std::vector<std::size_t> slots;  // slot -> index of the file
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "tavio-asset-table: %s\n", message.c_str());
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string compress(const std::string& content, const fs::path& from) {
  std::string out(BrotliEncoderMaxCompressedSize(content.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                             reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    die("cannot compress " + from.string());
  }
  out.resize(size);
  return out;
}

std::vector<File> read_dist(const fs::path& dist) {
  std::vector<File> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    File file;
    file.path = "/" + entry.path().lexically_relative(dist).generic_string();
    file.content = read_file(entry.path());
    file.stored = compress(file.content, entry.path());
    files.push_back(std::move(file));
  }
  // Listing order differs between file systems; the layout must not.
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
  return files;
}

std::uint64_t next_key(std::uint64_t& state) {  // splitmix64
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Displacement pairs for one key, bucket by bucket, largest bucket first.
std::optional<Layout> try_key(const std::vector<File>& files, std::uint64_t key) {
  std::size_t n = files.size();
  std::size_t bucket_count = (n + 4) / 5;
  std::vector<PathHashes> hashes;
  for (const File& f : files) hashes.push_back(path_hashes(f.path, key));
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  Layout layout{key, std::vector<Displacement>(bucket_count), std::vector<std::size_t>(n, n)};
  std::vector<std::size_t> tried;
  for (std::size_t b : order) {
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        std::vector<Displacement> one{{d1, d2}};
        tried.clear();
        bool fits = true;
        for (std::size_t i : buckets[b]) {
          PathHashes h = hashes[i];
          h.g = 0;
          std::size_t slot = *path_slot(h, one, n);
          if (layout.slots[slot] != n || std::find(tried.begin(), tried.end(), slot) != tried.end()) {
            fits = false;
            break;
          }
          tried.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t k = 0; k < tried.size(); ++k) layout.slots[tried[k]] = buckets[b][k];
        layout.pairs[b] = Displacement{d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

Layout find_layout(const std::vector<File>& files) {
  std::uint64_t state = 0x7461'7669'6f00'0001ULL;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::uint64_t key = next_key(state);
    if (auto layout = try_key(files, key)) return *layout;
  }
  die("no perfect-hash layout found");
}

std::string sha256_base64(const std::string& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr)) die("SHA-256 failed");
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(size));
}

// "'sha256-...'" of every script file that /index.html loads by address.
std::vector<std::string> script_hashes(const std::vector<File>& files) {
  auto page = std::find_if(files.begin(), files.end(), [](const File& f) { return f.path == "/index.html"; });
  if (page == files.end()) return {};
  static const std::regex script_src(R"re(<script\b[^>]*\bsrc\s*=\s*["']([^"']+)["'])re", std::regex::icase);
  std::vector<std::string> hashes;
  for (std::sregex_iterator it(page->content.begin(), page->content.end(), script_src), end; it != end; ++it) {
    std::string src = (*it)[1].str();
    if (!src.starts_with('/') || src.starts_with("//")) continue;  // not one of ours
    auto script = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.path == src; });
    if (script == files.end()) die("index.html loads " + src + ", which the web build does not hold");
    hashes.push_back("'sha256-" + sha256_base64(script->content) + "'");
  }
  return hashes;
}

// "'sha256-...'" of every script that /index.html holds inline, as the page's own.
std::vector<std::string> inline_script_hashes(const std::vector<File>& files) {
  auto page = std::find_if(files.begin(), files.end(), [](const File& f) { return f.path == "/index.html"; });
  if (page == files.end()) return {};
  static const std::regex inline_script(R"re(<script\b([^>]*)>([\s\S]*?)</script>)re", std::regex::icase);
  static const std::regex src(R"re(\bsrc\s*=)re", std::regex::icase);
  std::vector<std::string> hashes;
  for (std::sregex_iterator it(page->content.begin(), page->content.end(), inline_script), end; it != end; ++it) {
    if (std::regex_search((*it)[1].str(), src)) continue;
    hashes.push_back("'sha256-" + sha256_base64((*it)[2].str()) + "'");
  }
  return hashes;
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string source(const std::vector<File>& files, const Layout& layout, const std::vector<std::string>& hashes,
                   const std::vector<std::string>& page_hashes, std::uint64_t page_key) {
  std::ostringstream out;
  out << "// Written by tavio-asset-table from the web build; do not edit.\n"
         "#include \"assets/asset_store.h\"\n\n"
         "namespace tavio::app {\nnamespace {\n\n";
  for (std::size_t slot = 0; slot < layout.slots.size(); ++slot) {
    const std::string& stored = files[layout.slots[slot]].stored;
    out << "constexpr std::uint8_t kStored" << slot << "[] = {";
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (i % 24 == 0) out << "\n   ";
      out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(stored[i])) << ',';
    }
    out << "\n};\n";
  }
  out << "\n";
  if (!files.empty()) {
    out << "constexpr AssetEntry kEntries[] = {\n";
    for (std::size_t slot = 0; slot < layout.slots.size(); ++slot) {
      out << "    {" << cpp_string(files[layout.slots[slot]].path) << ", kStored" << slot << "},\n";
    }
    out << "};\n\nconstexpr Displacement kPairs[] = {\n";
    for (const Displacement& d : layout.pairs) out << "    {" << d.d1 << "u, " << d.d2 << "u},\n";
    out << "};\n\n";
  }
  if (!hashes.empty()) {
    out << "constexpr std::string_view kGlobalHashes[] = {\n";
    for (const std::string& h : hashes) out << "    " << cpp_string(h) << ",\n";
    out << "};\n\n";
  }
  // One page with hashes of its own: a single slot, which every path reaches.
  if (!page_hashes.empty()) {
    out << "constexpr std::string_view kIndexHashes[] = {\n";
    for (const std::string& h : page_hashes) out << "    " << cpp_string(h) << ",\n";
    out << "};\n\nconstexpr Displacement kPagePairs[] = {{0u, 0u}};\n\n"
        << "constexpr PageHashes kPages[] = {{\"/index.html\", kIndexHashes}};\n\n";
  }
  out << "constexpr AssetTable kTable{\n"
      << "    .key = " << layout.key << "ull,\n"
      << "    .pairs = " << (files.empty() ? "{}" : "kPairs") << ",\n"
      << "    .entries = " << (files.empty() ? "{}" : "kEntries") << ",\n"
      << "    .global_hashes = " << (hashes.empty() ? "{}" : "kGlobalHashes") << ",\n"
      << "    .page_key = " << page_key << "ull,\n"
      << "    .page_pairs = " << (page_hashes.empty() ? "{}" : "kPagePairs") << ",\n"
      << "    .pages = " << (page_hashes.empty() ? "{}" : "kPages") << ",\n"
      << "};\n\n"
      << "}  // namespace\n\nconst AssetTable& embedded_asset_table() { return kTable; }\n\n"
      << "}  // namespace tavio::app\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) die("usage: tavio-asset-table DIST OUT.cpp");
  fs::path dist = argv[1];
  if (!fs::is_directory(dist)) die(dist.string() + " is not a folder: build the web interface first");
  std::vector<File> files = read_dist(dist);
  Layout layout = find_layout(files);
  std::uint64_t state = 0x7061'6765'7300'0001ULL;
  std::string text = source(files, layout, script_hashes(files), inline_script_hashes(files), next_key(state));

  fs::path out = argv[2];
  fs::path temp = out;
  temp += ".tmp";
  std::ofstream(temp, std::ios::binary) << text;
  fs::rename(temp, out);
  return 0;
}
