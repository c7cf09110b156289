#include "base/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "base/file_size_limit.h"
#include "temp_dir.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the process umask for one test.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(WriteFileAtomically, CreatesAndReplacesWithoutLeavingTemporaries) {
  TempDir dir;
  fs::path target = dir / "config.json";
  ASSERT_TRUE(write_file_atomically(target, "first"));
  EXPECT_EQ(read_all(target), "first");
  ASSERT_TRUE(write_file_atomically(target, "second, longer than the first"));
  EXPECT_EQ(read_all(target), "second, longer than the first");
  ASSERT_TRUE(write_file_atomically(target, ""));
  EXPECT_EQ(read_all(target), "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(WriteFileAtomically, ModeIsExactWhateverTheUmask) {
  TempDir dir;
  ScopedUmask mask(0);
  fs::path secret = dir / "credentials.json";
  ASSERT_TRUE(write_file_atomically(secret, "token", 0600));
  EXPECT_EQ(mode_of(secret), 0600u);

  // A file that was readable by others becomes owner-only when replaced.
  fs::path widened = dir.write("old.json", "x");
  fs::permissions(widened, fs::perms(0644));
  ASSERT_TRUE(write_file_atomically(widened, "token", 0600));
  EXPECT_EQ(mode_of(widened), 0600u);
}

TEST(WriteFileAtomically, WithoutModeNewFilesFollowTheUmask) {
  TempDir dir;
  ScopedUmask mask(022);
  fs::path target = dir / "config.json";
  ASSERT_TRUE(write_file_atomically(target, "{}"));
  EXPECT_EQ(mode_of(target), 0644u);
}

// A write that runs out of room (here: the file size limit, which binds even
// root) fails and leaves the previous content whole.
TEST(WriteFileAtomically, FailedWriteLeavesOldFileIntact) {
  TempDir dir;
  fs::path target = dir.write("config.json", "old content");

  Result<void> written = [&] {
    testing::FileSizeLimit limit(4096);
    return write_file_atomically(target, std::string(10000, 'x'));
  }();

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "File too large (os error 27)");
  EXPECT_EQ(read_all(target), "old content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(WriteFileAtomically, MissingFolderFailsWithTheSystemError) {
  TempDir dir;
  Result<void> written = write_file_atomically(dir / "absent" / "config.json", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "No such file or directory (os error 2)");
}

TEST(WriteFileAtomically, FolderAtTargetFailsAndIsKept) {
  TempDir dir;
  fs::create_directories(dir / "config.json" / "inner");
  Result<void> written = write_file_atomically(dir / "config.json", "{}");
  ASSERT_FALSE(written);
  EXPECT_TRUE(fs::is_directory(dir / "config.json" / "inner"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(ReadTextFile, AbsentPathsGiveNone) {
  TempDir dir;
  dir.write("file", "x");
  for (const char* relative : {"missing.json", "missing/config.json", "file/config.json"}) {
    auto read = read_text_file(dir / relative);
    ASSERT_TRUE(read) << relative << ": " << read.error().chain();
    EXPECT_FALSE(read->has_value()) << relative;
  }
}

TEST(ReadTextFile, ReadsWholeFileAndRejectsWhatIsNotText) {
  TempDir dir;
  std::string big(100000, 'a');
  big += "\u00e9";
  auto read = read_text_file(dir.write("big.txt", big));
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, big);

  auto folder = read_text_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "Is a directory (os error 21)");

  auto binary = read_text_file(dir.write("bad.json", "{\"a\": \"\xff\"}"));
  ASSERT_FALSE(binary);
  EXPECT_EQ(binary.error().message(), "stream did not contain valid UTF-8");
}

TEST(CreateFolder, OnlyTheFolderItselfGetsTheMode) {
  TempDir dir;
  ScopedUmask mask(022);
  fs::path folder = dir / "share" / "tavio" / "tavio-client";
  ASSERT_TRUE(create_folder(folder, 0700));
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(dir / "share" / "tavio"), 0755u);
  // Existing folders are fine, with or without a trailing separator.
  EXPECT_TRUE(create_folder(folder, 0700));
  EXPECT_TRUE(create_folder(folder.string() + "/", 0700));
}

TEST(CreateFolder, FileInTheWayFails) {
  TempDir dir;
  dir.write("data", "x");
  auto at_file = create_folder(dir / "data");
  ASSERT_FALSE(at_file);
  EXPECT_EQ(at_file.error().message(), "File exists (os error 17)");
  auto below_file = create_folder(dir / "data" / "tavio");
  ASSERT_FALSE(below_file);
}

}  // namespace
}  // namespace tavio
