/*
 * Runs write_blob against what may already lie at the blob's name and checks the returned name and
 * the file's bytes.
 */
#include "fake_service/blobs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "base/sha256.h"
#include "temp_dir.h"

namespace tavio::testing::fake {
namespace {

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Whatever a killed service left at the blob's name, the blob then holds
// exactly the bytes.
TEST(BlobsTest, AWrittenBlobHoldsTheBytesWhateverWasAtItsName) {
  const std::string bytes = "# A page\n\nwith some words in it\n";
  // A missing file is created, an empty or 9-byte one has the wrong size and is written over, and
  // a whole one is kept.
  const struct {
    const char* name;
    std::optional<std::string> before;
  } cases[] = {
      {"no blob yet", std::nullopt},
      {"an empty blob, made and not written", ""},
      {"a blob cut short", bytes.substr(0, 9)},
      {"the whole blob", bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case: the name is the same every time, so a shared folder would carry one
    // case's blob into the next.
    TempDir folder;
    const std::string name = sha256_hex(bytes);
    if (c.before) folder.write(name, *c.before);
    auto written = write_blob(folder.path(), bytes);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, name);
    EXPECT_EQ(read_file(folder / name), bytes);
  }
}

}  // namespace
}  // namespace tavio::testing::fake
