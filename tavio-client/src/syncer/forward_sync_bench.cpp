// Times one forward sync: a one-word edit in a 200 KB Markdown source whose
// 100 chunks are spread over 50 cached pages of 100 KB each.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "api/client.h"
#include "base/sha256.h"
#include "indexer/indexer.h"
#include "indexer/key_path.h"
#include "syncer/syncer.h"
#include "temp_dir.h"

namespace {

constexpr int kChunks = 100;
constexpr int kChunkBytes = 2000;
constexpr int kPages = 50;
constexpr int kPageBytes = 100 * 1024;

std::string chunk_text(int i) {
  std::string text = "Paragraph " + std::to_string(i) + " with *some* emphasis and a [link](https://example.com).";
  while (text.size() < kChunkBytes - 2) text += " More words follow here.";
  text.resize(kChunkBytes - 2);
  return text + "\n\n";
}

std::string page_html(int page) {
  std::string html = "<!DOCTYPE html><html><head><title>Page</title></head><body><main>";
  for (int c = page * 2; c < page * 2 + 2; ++c) {
    html += "<section id=\"chunk-" + std::to_string(c) + "\"><p>old</p></section>";
  }
  while (html.size() < kPageBytes) html += "<div class=\"filler\"><p>Static content of the page.</p></div>";
  return html + "</main></body></html>";
}

int fail(const char* what, const tavio::Error& error) {
  std::fprintf(stderr, "%s: %s\n", what, error.chain().c_str());
  return 1;
}

}  // namespace

int main() {
  tavio::testing::TempDir folder;
  tavio::testing::TempDir data;

  std::string source;
  tavio::ChunkManifest manifest{.version = 1, .buildId = "bench", .builtAt = "", .chunks = {}};
  for (int i = 0; i < kChunks; ++i) {
    std::string text = chunk_text(i);
    manifest.chunks["chunk-" + std::to_string(i)] = {"site.md", source.size(), source.size() + text.size(), text};
    source += text;
  }
  folder.write("site.md", source);

  auto index = tavio::Indexer::open(data / "index.db", folder.path());
  if (!index) return fail("open index", index.error());
  if (auto r = index->save_chunk_manifest(manifest); !r) return fail("store manifest", r.error());
  if (auto r = index->upsert_source_cache("site.md", source, tavio::sha256_hex(source)); !r) return fail("cache", r.error());
  for (int p = 0; p < kPages; ++p) {
    if (auto r = index->upsert_html_page("pages", "/page-" + std::to_string(p) + ".html", page_html(p), false); !r) {
      return fail("store page", r.error());
    }
  }

  auto api = tavio::api::ApiClient::create("http://127.0.0.1:9", data / "credentials.json");
  if (!api) return fail("api client", api.error());
  auto syncer = std::make_shared<tavio::Syncer>(std::make_shared<const tavio::api::ApiClient>(std::move(*api)),
                                                std::move(*index), folder.path());

  std::string edited = source;
  edited.insert(source.size() / 2, "inserted ");
  folder.write("site.md", edited);
  std::vector<std::filesystem::path> paths{folder / "site.md"};

  tavio::KeyResolver pass(folder.path());
  auto start = std::chrono::steady_clock::now();
  if (auto r = syncer->forward_sync(paths, pass); !r) return fail("forward sync", r.error());
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  std::printf("forward sync: %d KB source, %d chunks, %d pages of %d KB: %.1f ms from changed source to stored pages\n",
              static_cast<int>(source.size() / 1024), kChunks, kPages, kPageBytes / 1024, ms);
  return 0;
}
