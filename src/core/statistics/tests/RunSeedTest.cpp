/*
 * Pins the seeds SeedOfRun derives from a base seed and a run number, and checks that neighbouring
 * inputs give different seeds. The pinned table catches a change in the arithmetic, the large
 * sorted sample a collision between bases or runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "statistics/RunSeed.h"

namespace veldran {
namespace {

constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();

// Worked out independently with arbitrary-precision integers reduced
// modulo 2^64.
struct PinnedSeed {
  std::uint64_t base;
  std::uint64_t run;
  std::uint64_t seed;
};

// Runs 0, 1 and 2 of four bases; the largest base makes sums that pass 2^64 wrap.
constexpr PinnedSeed PinnedSeeds[] = {
    {0, 0, 6238072747940578789u},       {0, 1, 15839785061582574730u},
    {0, 2, 2185194620014831856u},       {1, 0, 10451216379200822465u},
    {1, 1, 10905525725756348110u},      {1, 2, 2092789425003139053u},
    {12345, 0, 1536372414432114777u},   {12345, 1, 15570741964359645582u},
    {12345, 2, 3915533934447771449u},   {Largest, 0, 16946567177733334686u},
    {Largest, 1, 4040596357573474620u}, {Largest, 2, 3282917337250723478u},
};

static_assert(SeedOfRun(0, 0) == 6238072747940578789u, "usable at compile time");

TEST(SeedOfRun, FirstSeedsArePinned) {
  for (const PinnedSeed& pinned : PinnedSeeds) {
    EXPECT_EQ(SeedOfRun(pinned.base, pinned.run), pinned.seed)
        << "base " << pinned.base << " run " << pinned.run;
  }
}

// 32 base seeds next to each other (16 of them across the wrap at 2^64),
// 2^17 runs each: about 4.2 million seeds, all different.
TEST(SeedOfRun, NearbyBasesAndRunsDoNotCollide) {
  constexpr std::uint64_t runs = 1u << 17;
  std::vector<std::uint64_t> seeds;
  seeds.reserve(32 * runs);
  for (std::uint64_t offset = 0; offset < 16; ++offset) {
    // Offset 0 gives the bases 0 and 2^64 - 1, offset 15 gives 15 and 2^64 - 16: one unbroken
    // stretch modulo 2^64.
    for (const std::uint64_t base : {offset, Largest - offset}) {
      for (std::uint64_t run = 0; run < runs; ++run) {
        seeds.push_back(SeedOfRun(base, run));
      }
    }
  }
  // Sorting brings equal seeds together, so comparing neighbours finds any duplicate among all
  // 4194304.
  std::sort(seeds.begin(), seeds.end());
  EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end());
}

}  // namespace
}  // namespace veldran
