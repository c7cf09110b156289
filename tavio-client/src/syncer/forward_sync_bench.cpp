// Times one forward sync: a one-word edit in a 200 KB Markdown source whose
// 100 chunks are spread over 50 cached pages of 100 KB each, which the
// service holds as cached (each rewritten page is read again from it over
// loopback).

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "api/client.h"
#include "auth/credential_store.h"
#include "base/sha256.h"
#include "fake_service/fake_service.h"
#include "json/record.h"
#include "indexer/indexer.h"
#include "syncer/syncer.h"
#include "temp_dir.h"

namespace {

// Sets up a folder, an index and a fake service that agree on one build, edits the source on disk,
// times the sync and then checks through a second index that a page was rewritten. The setup has
// to agree throughout, since a mismatch would send the edit to a build instead. The chunk count
// must stay twice the page count, because each page holds two chunks.
constexpr int kChunks = 100;
constexpr int kChunkBytes = 2000;
constexpr int kPages = 50;
constexpr int kPageBytes = 100 * 1024;

// Exactly 2,000 bytes: 1,998 of text, cut to length, and the blank line that ends the paragraph.
// Chunk i therefore starts at byte 2,000 * i of the source.
std::string chunk_text(int i) {
  std::string text = "Paragraph " + std::to_string(i) + " with *some* emphasis and a [link](https://example.com).";
  while (text.size() < kChunkBytes - 2) text += " More words follow here.";
  text.resize(kChunkBytes - 2);
  return text + "\n\n";
}

// Page p holds chunks 2p and 2p + 1, so page 25 holds chunks 50 and 51. Filler is added until the
// size is reached, so a page ends slightly above it.
std::string page_html(int page) {
  std::string html = "<!DOCTYPE html><html><head><title>Page</title></head><body><main>";
  for (int c = page * 2; c < page * 2 + 2; ++c) {
    // The ids need double quotes: the sync's quick text test passes over single-quoted ones.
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
  tavio::testing::FakeService service;

  std::string source;
  // Index and service get this same build id, so the sync uses the stored manifest and finds the
  // build unchanged at its end.
  tavio::ChunkManifest manifest{.version = 1, .buildId = "bench", .builtAt = "", .chunks = {}};
  for (int i = 0; i < kChunks; ++i) {
    std::string text = chunk_text(i);
    // The range is taken before the text is appended, so the size so far is the chunk's start.
    // Range and content must match the cached source, or the sync leaves the edit to a build.
    manifest.chunks["chunk-" + std::to_string(i)] = {"site.md", source.size(), source.size() + text.size(), text};
    source += text;
  }
  folder.write("site.md", source);

  auto index = tavio::Indexer::open(data / "index.db", folder.path());
  if (!index) return fail("open index", index.error());
  if (auto r = index->save_chunk_manifest(manifest); !r) return fail("store manifest", r.error());
  service.set_chunk_manifest(tavio::json::encode(manifest));
  // Without this row the sync would only cache the source and have no earlier text to compare the
  // edit with.
  if (auto r = index->upsert_source_cache("site.md", source, tavio::sha256_hex(source)); !r) return fail("cache", r.error());
  for (int p = 0; p < kPages; ++p) {
    const std::string path = "/page-" + std::to_string(p) + ".html";
    // Stored clean, so that a dirty page after the sync can only be one it rewrote.
    if (auto r = index->upsert_html_page("pages", path, page_html(p), false); !r) return fail("store page", r.error());
    service.set_html_page(path, page_html(p));
  }

  const std::string user_id = service.add_account("owner@example.com", "bench password");
  auto tokens = service.issue_tokens("owner@example.com");
  tavio::StoredCredentials credentials{.email = "owner@example.com",
                                       .tokens = {.access_token = tokens.access_token,
                                                  .refresh_token = tokens.refresh_token,
                                                  .access_token_expires_at = std::nullopt,
                                                  .user_id = std::nullopt},
                                       .user_id = user_id};
  if (auto r = tavio::CredentialStore::save(data / "credentials.json", credentials); !r) {
    return fail("credentials", r.error());
  }
  auto api = tavio::api::ApiClient::create(service.url(), data / "credentials.json");
  if (!api) return fail("api client", api.error());
  auto syncer = std::make_shared<tavio::Syncer>(std::make_shared<const tavio::api::ApiClient>(std::move(*api)),
                                                std::move(*index), folder.path());

  std::string edited = source;
  // Byte 100,000 is the start of chunk 50, so that chunk grows to 2,009 bytes and only page 25
  // changes.
  edited.insert(source.size() / 2, "inserted ");
  folder.write("site.md", edited);
  std::vector<std::filesystem::path> paths{folder / "site.md"};

  auto start = std::chrono::steady_clock::now();
  if (auto r = syncer->forward_sync(paths); !r) return fail("forward sync", r.error());
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  // Timed is the road that rewrites the edited chunk's page, not one that
  // left it to a build.
  auto check = tavio::Indexer::open(data / "index.db", folder.path());
  if (!check) return fail("open index", check.error());
  auto dirty = check->dirty_html_pages("pages");
  if (!dirty) return fail("read pages", dirty.error());
  // The sync also succeeds when it leaves an edit to a build, so its result alone does not show
  // that a page was rewritten.
  if (dirty->size() != 1) {
    std::fprintf(stderr, "forward sync rewrote %zu pages, not the one of the edited chunk\n", dirty->size());
    return 1;
  }

  std::printf("forward sync: %d KB source, %d chunks, %d pages of %d KB: %.1f ms from changed source to stored pages\n",
              static_cast<int>(source.size() / 1024), kChunks, kPages, kPageBytes / 1024, ms);
  return 0;
}
