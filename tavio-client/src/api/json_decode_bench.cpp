// Decodes a 10 MB manifest answer (an envelope around a list of file
// records) and prints the throughput in MB/s.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/response.h"
#include "json/record.h"

namespace {

using namespace tavio;

// Each JSON name is paired with a member here, so the spellings uploadedAt and contentType stand
// apart from the C++ names and a renamed member does not change the JSON.
struct FileEntry {
  std::string path;
  std::int64_t size = 0;
  std::optional<std::string> sha256;
  std::optional<std::int64_t> uploaded_at;
  std::optional<std::string> content_type;

  static constexpr std::string_view json_name = "FileEntry";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("path", &FileEntry::path),
        json::field("size", &FileEntry::size),
        json::field("sha256", &FileEntry::sha256),
        json::field("uploadedAt", &FileEntry::uploaded_at),
        json::field("contentType", &FileEntry::content_type),
    };
  }
};

struct FileList {
  std::vector<FileEntry> files;
  std::optional<std::string> cursor;
  bool truncated = false;

  static constexpr std::string_view json_name = "FileList";
  // The two defaulted fields may be left out of an answer; a missing `files` fails the decode.
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("files", &FileList::files),
        json::field("cursor", &FileList::cursor).defaulted(),
        json::field("truncated", &FileList::truncated).defaulted(),
    };
  }
};

// Adds records until the encoded answer reaches target_bytes. The size is measured only after each
// full 4096 records, so the loop ends on a multiple of 4096 and may overshoot by up to one batch.
std::string make_body(std::size_t target_bytes) {
  api::ApiResponse<FileList> answer;
  answer.success = true;
  std::string body;
  for (std::uint64_t i = 0; body.size() < target_bytes; ++i) {
    FileEntry e;
    // For i = 100 the path is /content/section-3/article-100-übersicht.md, the size 1000 + 791900
    // % 250000 = 42900, the hash 64 times "4" and the upload time 1700000100000.
    e.path = "/content/section-" + std::to_string(i % 97) + "/article-" + std::to_string(i) +
             (i % 5 == 0 ? "-\u00fcbersicht.md" : ".md");
    e.size = static_cast<std::int64_t>(1000 + (i * 7919) % 250000);
    e.sha256 = std::string(64, "0123456789abcdef"[i % 16]);
    // Every third record, starting with the first, has no upload time, so the decoder meets both
    // states of the optional.
    if (i % 3 != 0) e.uploaded_at = 1700000000000 + static_cast<std::int64_t>(i) * 1000;
    e.content_type = i % 4 == 0 ? "image/png" : "text/markdown; charset=utf-8";
    answer.data.files.push_back(std::move(e));
    // Encoding the whole list after each record would make the cost grow with the square of the
    // count.
    if (answer.data.files.size() % 4096 == 0) body = json::encode(answer);
  }
  answer.data.cursor = "page-2";
  answer.data.truncated = true;
  return json::encode(answer);
}

}  // namespace

int main() {
  const std::string body = make_body(10 * 1000 * 1000);
  const double megabytes = static_cast<double>(body.size()) / 1e6;
  constexpr int kRounds = 10;

  std::size_t files = 0;
  // Larger than a real round, so the first round replaces it.
  double best_seconds = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // The clock spans the decode alone: the body is built beforehand, and the decoded value is
    // destroyed after `stop`.
    auto start = std::chrono::steady_clock::now();
    Result<api::ApiResponse<FileList>> decoded = api::decode_response<FileList>(body);
    auto stop = std::chrono::steady_clock::now();
    if (!decoded) {
      std::fprintf(stderr, "decode failed: %s\n", decoded.error().message().c_str());
      return 1;
    }
    files = decoded->data.files.size();
    // The fastest round is kept because interference from the rest of the machine only adds time.
    best_seconds = std::min(best_seconds, std::chrono::duration<double>(stop - start).count());
  }
  std::printf("decoded %.1f MB answer with %zu file records: %.0f MB/s (best of %d)\n",
              megabytes, files, megabytes / best_seconds, kRounds);
  return 0;
}
