/*
 * Runs the file helpers against real temporary folders and checks what ends up on disk: content,
 * permission bits and the names left behind. The umask and the file size limit belong to the whole
 * process, so tests change them just for a scope. Failures are compared by exact system text and
 * number, which ties the expectations to Linux.
 */
#include "base/file_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "base/file_limits.h"
#include "file_size_limit.h"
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
  // Drops the file type but keeps the set-user-ID, set-group-ID and sticky bits, so an unexpected
  // one of those fails a comparison too.
  return st.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // Names with a leading dot are listed as well, so a leftover temporary file would show up. The
  // order of iteration is unspecified, hence the sort.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the process umask for one test.
class ScopedUmask {
 public:
  // umask() returns the mask it replaces, which is the value the destructor puts back.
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
  // Empty content is an ordinary write: the file stays and holds zero bytes.
  ASSERT_TRUE(write_file_atomically(target, ""));
  EXPECT_EQ(read_all(target), "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(WriteFileAtomically, ModeIsExactWhateverTheUmask) {
  TempDir dir;
  // A umask of 0 takes no bits away, so 0600 can only come from the requested mode.
  ScopedUmask mask(0);
  fs::path secret = dir / "credentials.json";
  ASSERT_TRUE(write_file_atomically(secret, "token", 0600));
  EXPECT_EQ(mode_of(secret), 0600u);

  // A file that was readable by others becomes owner-only when replaced.
  fs::path widened = dir.write("old.json", "x");
  // The replacement is a new file renamed over this one, so the 0644 set here does not carry over.
  fs::permissions(widened, fs::perms(0644));
  ASSERT_TRUE(write_file_atomically(widened, "token", 0600));
  EXPECT_EQ(mode_of(widened), 0600u);
}

TEST(WriteFileAtomically, WithoutModeNewFilesFollowTheUmask) {
  TempDir dir;
  // New files ask for 0666; without the bits of 022 that leaves 0644.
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

  // The lambda ends the scope of the limit before the checks below run.
  Result<void> written = [&] {
    testing::FileSizeLimit limit(4096);
    // Of 10000 bytes at most 4096 fit, so the failure comes with the temporary file partly
    // written, and the write has to clean it up.
    return write_file_atomically(target, std::string(10000, 'x'));
  }();

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "File too large (os error 27)");
  EXPECT_EQ(read_all(target), "old content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(WriteFileAtomically, MissingFolderFailsWithTheSystemError) {
  TempDir dir;
  // Opening the parent folder is the first step and fails, so no temporary file is attempted; the
  // write creates no folders.
  Result<void> written = write_file_atomically(dir / "absent" / "config.json", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "No such file or directory (os error 2)");
}

TEST(WriteFileAtomically, FolderAtTargetFailsAndIsKept) {
  TempDir dir;
  fs::create_directories(dir / "config.json" / "inner");
  // The temporary file is written in full and it is the final rename that fails, since a file
  // cannot replace a folder. The name check below therefore covers the cleanup after a late
  // failure.
  Result<void> written = write_file_atomically(dir / "config.json", "{}");
  ASSERT_FALSE(written);
  EXPECT_TRUE(fs::is_directory(dir / "config.json" / "inner"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(ReadTextFile, AbsentPathsGiveNone) {
  TempDir dir;
  dir.write("file", "x");
  // The last path uses a regular file as a folder, which gives ENOTDIR rather than ENOENT; both
  // count as absent.
  for (const char* relative : {"missing.json", "missing/config.json", "file/config.json"}) {
    auto read = read_text_file(dir / relative, kSettingsFileLimit);
    ASSERT_TRUE(read) << relative << ": " << read.error().chain();
    EXPECT_FALSE(read->has_value()) << relative;
  }
}

TEST(ReadTextFile, ReadsWholeFileAndRejectsWhatIsNotText) {
  TempDir dir;
  // 100000 bytes exceed the 65536-byte read buffer, so the content is joined from several reads.
  // The non-ASCII character at the end has to pass the UTF-8 check.
  std::string big(100000, 'a');
  big += "\u00e9";
  auto read = read_text_file(dir.write("big.txt", big), kSourceFileLimit);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, big);

  // A folder can be opened read-only, so this refusal comes from the type check after the open.
  auto folder = read_text_file(dir.path(), kSettingsFileLimit);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "Is a directory (os error 21)");

  // The byte 0xff occurs in no valid UTF-8 sequence.
  auto binary = read_text_file(dir.write("bad.json", "{\"a\": \"\xff\"}"), kSettingsFileLimit);
  ASSERT_FALSE(binary);
  EXPECT_EQ(binary.error().message(), "stream did not contain valid UTF-8");
}

// A file that is not a regular one: made in `dir`, at the returned path.
struct SpecialFile {
  // Becomes part of the generated test name, so it may hold only letters, digits and underscores.
  const char* name;
  fs::path (*make)(const TempDir& dir);
  const char* error;  // a socket cannot even be opened
};

fs::path make_fifo(const TempDir& dir) {
  fs::path path = dir / "config.json";
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}

fs::path make_link_to_zero(const TempDir& dir) {
  fs::path path = dir / "credentials.json";
  // The open follows the link, so the type check sees the character device and not a link.
  fs::create_symlink("/dev/zero", path);
  return path;
}

fs::path make_socket(const TempDir& dir) {
  fs::path path = dir / "sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a small fixed array. Strictly less leaves room for the terminating zero, which the
  // zeroed struct already supplies.
  EXPECT_LT(path.native().size(), sizeof address.sun_path);
  path.native().copy(address.sun_path, sizeof address.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Binding is what creates the entry in the file system; no listening is needed for the open to
  // be refused.
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // the socket file stays
  return path;
}

class ReadSpecialFile : public ::testing::TestWithParam<SpecialFile> {};

// None of them may block the reader or fill its memory: a FIFO without a
// writer would wait for ever, /dev/zero never ends.
TEST_P(ReadSpecialFile, IsRefusedWithoutReading) {
  TempDir dir;
  fs::path path = GetParam().make(dir);
  auto text = read_text_file(path, kSettingsFileLimit);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), GetParam().error);
  // The limit differs from the one above but the error does not, since none of these files gets as
  // far as the size check.
  auto bytes = read_regular_file(path, kSourceFileLimit);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message(), GetParam().error);
}

// The socket fails in the open itself and so carries the system's text; the other two open and are
// turned away by their type.
INSTANTIATE_TEST_SUITE_P(Kinds, ReadSpecialFile,
                         ::testing::Values(SpecialFile{"fifo", make_fifo, "Not a regular file"},
                                           SpecialFile{"link_to_dev_zero", make_link_to_zero, "Not a regular file"},
                                           SpecialFile{"socket", make_socket, "No such device or address (os error 6)"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ReadRegularFile, AFileAtTheLimitIsReadAndOneByteMoreIsRefused) {
  TempDir dir;
  // The size is compared with >, so exactly the limit passes and a single byte more fails.
  const std::string at_limit(kSettingsFileLimit, 'x');
  auto read = read_regular_file(dir.write("full.json", at_limit), kSettingsFileLimit);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, at_limit);

  auto over = read_text_file(dir.write("over.json", at_limit + "y"), kSettingsFileLimit);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "File is larger than 1 MiB");

  // A limit of 4 is no whole number of MiB, so the message gives it in bytes.
  auto odd = read_regular_file(dir.write("odd", "12345"), 4);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().message(), "File is larger than 4 bytes");
}

// /proc files claim a size of 0 whatever they hold: the limit counts what is read.
TEST(ReadRegularFile, TheLimitHoldsForAFileLargerThanItsStatedSize) {
  // The stated size of 0 passes the first check; the refusal comes from the count in the read
  // loop, once more than 16 bytes are held.
  auto maps = read_regular_file("/proc/self/maps", 16);
  ASSERT_FALSE(maps);
  EXPECT_EQ(maps.error().message(), "File is larger than 16 bytes");
  auto whole = read_regular_file("/proc/self/maps", kSourceFileLimit);
  ASSERT_TRUE(whole && whole->has_value()) << (whole ? "" : whole.error().chain());
  EXPECT_GT((*whole)->size(), 16u);
}

TEST(CreateFolder, OnlyTheFolderItselfGetsTheMode) {
  TempDir dir;
  // 022 leaves 0700 untouched but turns the usual 0777 of the ancestors into 0755, so the two
  // modes can be told apart.
  ScopedUmask mask(022);
  fs::path folder = dir / "share" / "tavio" / "tavio-client";
  ASSERT_TRUE(create_folder(folder, 0700));
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(dir / "share" / "tavio"), 0755u);
  // Existing folders are fine, with or without a trailing separator.
  EXPECT_TRUE(create_folder(folder, 0700));
  // The trailing slash is dropped before the check for an existing folder.
  EXPECT_TRUE(create_folder(folder.string() + "/", 0700));
}

TEST(CreateFolder, FileInTheWayFails) {
  TempDir dir;
  dir.write("data", "x");
  // The path exists but is no folder, so mkdir is tried and gives EEXIST; the second directory
  // check fails as well, and the error stands.
  auto at_file = create_folder(dir / "data");
  ASSERT_FALSE(at_file);
  EXPECT_EQ(at_file.error().message(), "File exists (os error 17)");
  // Nothing can be created below a regular file; the test asks for the failure alone, not for its
  // text.
  auto below_file = create_folder(dir / "data" / "tavio");
  ASSERT_FALSE(below_file);
}

}  // namespace
}  // namespace tavio
