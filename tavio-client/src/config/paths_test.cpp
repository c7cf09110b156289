/*
 * Checks the paths worked out from the XDG variables and HOME, and what asking for them creates on
 * disk. A table covers variables that are unset, empty, relative or absolute; two more tests cover
 * the data folder's mode and the error when it can't be made.
 */
#include "config/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "user_folders_env.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;

// An empty optional leaves the variable alone, whereas "" sets it to an empty string; both must
// lead to the folders under home.
struct FolderCase {
  const char* name;
  std::optional<std::string> xdg_config;  // relative to the temporary root when it starts with "@"
  std::optional<std::string> xdg_data;
  std::string expected_config_file;  // relative to the temporary root
  std::string expected_data_dir;
};

// The root is known only once a row runs, so the table marks it with "@": with root /tmp/r,
// "@xdg/cfg" becomes /tmp/r/xdg/cfg, while "cfg" stays relative.
std::string resolve(const fs::path& root, const std::string& value) {
  return value.starts_with("@") ? (root / value.substr(1)).string() : value;
}

TEST(UserFolders, XdgVariablesWithHomeFallback) {
  const FolderCase cases[] = {
      {"unset", std::nullopt, std::nullopt, ".config/tavio/tavio-client/config.json", ".local/share/tavio/tavio-client"},
      {"empty", "", "", ".config/tavio/tavio-client/config.json", ".local/share/tavio/tavio-client"},
      {"relative is ignored", "cfg", "dat", ".config/tavio/tavio-client/config.json",
       ".local/share/tavio/tavio-client"},
      {"absolute", "@xdg/cfg", "@xdg/dat", "xdg/cfg/tavio/tavio-client/config.json", "xdg/dat/tavio/tavio-client"},
  };
  for (const auto& c : cases) {
    // Made before the setenv calls, which change the whole process, so that each row starts from
    // its own environment.
    testing::UserFoldersEnv env;
    const fs::path& root = env.root().path();
    if (c.xdg_config) ::setenv("XDG_CONFIG_HOME", resolve(root, *c.xdg_config).c_str(), 1);
    if (c.xdg_data) ::setenv("XDG_DATA_HOME", resolve(root, *c.xdg_data).c_str(), 1);

    auto config_file = config_file_path();
    ASSERT_TRUE(config_file) << c.name;
    EXPECT_EQ(*config_file, root / c.expected_config_file) << c.name;
    auto data = data_dir();
    ASSERT_TRUE(data) << c.name << ": " << data.error().chain();
    EXPECT_EQ(*data, root / c.expected_data_dir) << c.name;
    EXPECT_EQ(*credentials_file_path(), root / c.expected_data_dir / "credentials.json") << c.name;
    EXPECT_EQ(*index_db_path(), root / c.expected_data_dir / "index.db") << c.name;
  }
}

TEST(UserFolders, ConfigPathCreatesNothingDataDirCreatesOwnerOnlyFolder) {
  testing::UserFoldersEnv env;
  ASSERT_TRUE(config_file_path());
  EXPECT_FALSE(fs::exists(env.root() / ".config"));

  auto data = data_dir();
  ASSERT_TRUE(data);
  struct stat st {};
  ASSERT_EQ(::stat(data->c_str(), &st), 0);
  // Masked with 0777, since st_mode also holds the file type.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A second call finds it there.
  auto again = data_dir();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *data);
}

// A plain file stands where a parent folder is needed. Both file paths are built on data_dir, so
// they fail along with it.
TEST(UserFolders, DataDirPassesTheSystemErrorOn) {
  testing::UserFoldersEnv env;
  env.root().write(".local/share/tavio", "a file, not a folder");
  auto data = data_dir();
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().message(), "Not a directory (os error 20)");
  EXPECT_FALSE(credentials_file_path());
  EXPECT_FALSE(index_db_path());
}

}  // namespace
}  // namespace tavio
