/*
 * Checks which folders owner_only_folder makes, takes or refuses, using real folders inside a
 * temporary home. One test starts with the folder absent. The other runs a table whose rows each
 * prepare the path, then compares either the returned path or the whole error text.
 */
#include "base/owner_only_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <string>

#include "temp_dir.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// lstat makes a link report its own mode and not its target's. The mask keeps the setuid, setgid
// and sticky bits besides the permissions.
mode_t mode_of(const fs::path& path) {
  struct stat status{};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(OwnerOnlyFolder, AnAbsentFolderIsMadeForTheOwnerAlone) {
  TempDir home;
  const fs::path folder = home / "run/tavio";
  // With the umask cleared, 0700 can't come about by the umask taking the group and other bits
  // away. The old mask is put back before the first ASSERT, which may leave the test early.
  const mode_t old_mask = ::umask(0);
  auto made = owner_only_folder(folder);
  ::umask(old_mask);
  ASSERT_TRUE(made) << made.error().chain();
  EXPECT_EQ(*made, folder);
  EXPECT_EQ(mode_of(folder), 0700u);
  // Made once, it is taken again as it is.
  EXPECT_TRUE(owner_only_folder(folder));
}

// A folder that was there before: what another user could have made.
TEST(OwnerOnlyFolder, AFolderThatWasThereIsTakenOnlyWhenNoOneElseCanReachIt) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& home)> make;
    uid_t owner;  // the user the folder must belong to
    std::string refusal;  // after the folder's path; empty: taken
  };
  const uid_t me = ::getuid();
  auto folder_with_mode = [](mode_t mode) {
    return [mode](const fs::path& folder, const fs::path&) {
      fs::create_directory(folder);
      // The umask trims the mode create_directory gives, so chmod sets it exactly: under 022 a
      // wished-for 0777 would end as 0755.
      ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    };
  };
  // The "made by another user" row needs no second account: the folder belongs to `me` while the
  // call asks for `me + 1`.
  const Case cases[] = {
      {"the owner's alone", folder_with_mode(0700), me, ""},
      {"made by another user", folder_with_mode(0700), me + 1, fmt::format(" belongs to user {}", me)},
      {"writable by others", folder_with_mode(0777), me, " is open to group or others (mode 0777)"},
      {"readable by the group", folder_with_mode(0750), me, " is open to group or others (mode 0750)"},
      {"sticky and writable by all", folder_with_mode(01777), me, " is open to group or others (mode 1777)"},
      {"a link to an owner-only folder",
       [](const fs::path& folder, const fs::path& home) {
         fs::create_directory(home / "elsewhere");
         ASSERT_EQ(::chmod((home / "elsewhere").c_str(), 0700), 0);
         fs::create_directory_symlink(home / "elsewhere", folder);
       },
       me, " is a link"},
      {"a file", [](const fs::path& folder, const fs::path&) { std::ofstream(folder.string()) << "x"; }, me,
       " is not a folder"},
  };
  for (const Case& c : cases) {
    TempDir home;
    const fs::path folder = home / "tavio";
    c.make(folder, home.path());
    auto taken = owner_only_folder(folder, c.owner);
    if (c.refusal.empty()) {
      ASSERT_TRUE(taken) << c.name << ": " << taken.error().chain();
      EXPECT_EQ(*taken, folder) << c.name;
    } else {
      ASSERT_FALSE(taken) << c.name;
      EXPECT_EQ(taken.error().chain(), folder.string() + c.refusal) << c.name;
    }
  }
}

}  // namespace
}  // namespace tavio
