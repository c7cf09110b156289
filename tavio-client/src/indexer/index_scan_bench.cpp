// Times a first full scan of a 10,000-file, 1 GiB tree, a second scan with
// nothing changed, and sha256sum over the same files as the reference for
// reading and hashing alone.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "indexer/indexer.h"
#include "temp_dir.h"

namespace {

constexpr int kFiles = 10'000;
constexpr int64_t kTotalBytes = int64_t{1} << 30;

// Mostly small files, some medium, a few large, adding up to kTotalBytes.
std::vector<int64_t> file_sizes() {
  // A fixed seed, so runs with the same standard library time the same sizes.
  std::mt19937_64 random(42);
  std::vector<int64_t> sizes;
  int64_t total = 0;
  for (int i = 0; i < kFiles - 10; ++i) {
    // Every tenth file, 999 of these 9,990, gets 256 KiB to 2 MiB; the others get 100 bytes to 64
    // KiB.
    int64_t size = i % 10 == 0 ? std::uniform_int_distribution<int64_t>(256 << 10, 2 << 20)(random)
                               : std::uniform_int_distribution<int64_t>(100, 64 << 10)(random);
    sizes.push_back(size);
    total += size;
  }
  for (int i = 0; i < 10; ++i) sizes.push_back((kTotalBytes - total) / 10);
  sizes.back() += (kTotalBytes - total) % 10;
  return sizes;
}

void write_tree(const std::filesystem::path& root) {
  std::mt19937_64 random(7);
  std::vector<uint64_t> noise(8 << 20);  // 64 MiB to cut file contents from
  for (auto& word : noise) word = random();
  const char* bytes = reinterpret_cast<const char*>(noise.data());
  const size_t noise_bytes = noise.size() * sizeof(uint64_t);

  std::vector<int64_t> sizes = file_sizes();
  size_t offset = 0;
  for (int i = 0; i < kFiles; ++i) {
    // File123 goes to Section3/part23. As i % 100 also settles i % 20, there are 100 innermost
    // folders of 100 files, five to a section. The capitals make each key differ from its name on
    // disk.
    auto dir = root / ("Section" + std::to_string(i % 20)) / ("part" + std::to_string(i % 100));
    std::filesystem::create_directories(dir);
    auto path = dir / ("File" + std::to_string(i) + ".bin");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int64_t left = sizes[i]; left > 0;) {
      // The start stays in the first half of the noise and a chunk is at most half of it, so no
      // write reads past the end. The odd step gives successive chunks different starts.
      offset = (offset + 4099) % (noise_bytes / 2);
      size_t chunk = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(noise_bytes / 2)));
      if (::write(fd, bytes + offset, chunk) != static_cast<ssize_t>(chunk)) std::abort();
      left -= static_cast<int64_t>(chunk);
    }
    ::close(fd);
  }
}

// User plus system time of all threads of this process; child processes are not counted.
double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto to_seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return to_seconds(usage.ru_utime) + to_seconds(usage.ru_stime);
}

struct Timing {
  double wall;
  double cpu;
};

template <class F>
Timing measure(F&& run) {
  auto start = std::chrono::steady_clock::now();
  double cpu_start = cpu_seconds();
  run();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpu_seconds() - cpu_start};
}

}  // namespace

int main() {
  // The database lives in a folder of its own, so the scan does not meet index.db among the files.
  tavio::testing::TempDir root, data;
  write_tree(root.path());
  // Flush the tree to disk first, so that its write-back does not slow the
  // scans' commits down.
  ::sync();

  auto indexer = tavio::Indexer::open(data / "index.db", root.path());
  if (!indexer) {
    std::fprintf(stderr, "open failed: %s\n", indexer.error().chain().c_str());
    return 1;
  }
  size_t indexed = 0;
  auto scan = [&] {
    auto records = indexer->full_scan();
    if (!records) {
      std::fprintf(stderr, "scan failed: %s\n", records.error().chain().c_str());
      std::exit(1);
    }
    indexed = records->size();
  };
  // The order matters: the first scan fills an empty index, and the second measures how fast
  // unchanged files are recognised from it.
  Timing first = measure(scan);
  Timing second = measure(scan);
  std::string command = "cd '" + root.path().string() + "' && find . -type f -print0 | xargs -0 sha256sum > /dev/null";
  // Only the wall time is kept, because sha256sum runs in child processes whose CPU time
  // cpu_seconds does not see.
  double reference = measure([&] {
                       if (std::system(command.c_str()) != 0) std::exit(1);
                     }).wall;

  std::printf("files indexed:          %zu (%.0f MiB)\n", indexed, static_cast<double>(kTotalBytes) / (1 << 20));
  // The ratio compares wall times: 3 s against a reference of 2 s prints 1.50x. The goals are only
  // printed; missing one does not change the exit status.
  std::printf("first full_scan:        %.3f s, cpu %.3f s (%.2fx sha256sum; goal <= 1.5x)\n", first.wall, first.cpu,
              first.wall / reference);
  std::printf("unchanged full_scan:    %.3f s, cpu %.3f s (goal < 1 s)\n", second.wall, second.cpu);
  std::printf("sha256sum (reference):  %.3f s\n", reference);
  return 0;
}
