#include "assets/perfect_hash.h"

#include <gtest/gtest.h>

namespace tavio::app {
namespace {

// A web build whose layout is known: its key, its two pairs, and the slot
// and the parity of g of each path.
struct KnownPath {
  const char* path;
  std::size_t slot;
  bool g_even;
};

constexpr std::uint64_t kKnownKey = 0x78a94f14ed064034ULL;
constexpr Displacement kKnownPairs[] = {{0, 1}, {3, 0}};
constexpr KnownPath kKnownPaths[] = {
    {"/logo-40.png", 0, true},  {"/assets/index-CA5DkztR.css", 1, false}, {"/vite.svg", 2, true},
    {"/assets/index-Cttjp2UL.js", 3, false}, {"/logo-56.png", 4, false}, {"/index.html", 5, false},
    {"/logo-64.png", 6, true},  {"/favicon.png", 7, false},
};

class KnownLayout : public ::testing::TestWithParam<KnownPath> {};

TEST_P(KnownLayout, PathReachesItsSlot) {
  PathHashes hashes = path_hashes(GetParam().path, kKnownKey);
  EXPECT_EQ(hashes.g % 2 == 0, GetParam().g_even);
  EXPECT_EQ(path_slot(hashes, kKnownPairs, 8), GetParam().slot);
}

INSTANTIATE_TEST_SUITE_P(WebBuild, KnownLayout, ::testing::ValuesIn(kKnownPaths));

TEST(PathSlot, NoPairsNoSlot) {
  EXPECT_EQ(path_slot(path_hashes("/index.html", kKnownKey), {}, 8), std::nullopt);
}

TEST(PathSlot, SumAndProductWrapAt32Bits) {
  // 0xffffffff * 2 + 3 + 0xfffffffe wraps to 0xffffffff in 32 bits: slot 0xffffffff % 7 = 3.
  PathHashes hashes{.g = 5, .f1 = 0xffffffffu, .f2 = 0xfffffffeu};
  Displacement pairs[] = {{1, 1}, {2, 3}};
  EXPECT_EQ(path_slot(hashes, pairs, 7), 0xffffffffu % 7);
}

}  // namespace
}  // namespace tavio::app
