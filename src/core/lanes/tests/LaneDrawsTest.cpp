/*
 * Holds the remainder by parts against the plain % operator, over edge words and a million
 * generated ones for both bounds, and pins the limits below which words are drawn again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/Random.h"
#include "lanes/LaneDraws.h"

namespace veldran {
namespace {

std::vector<std::uint64_t> EdgeWords() {
  // 5 and 6, and 15 and 16, straddle the rejection limits of the bounds 10 and 31.
  std::vector<std::uint64_t> words = {0, 1, 5, 6, 15, 16, 0xFFFFFFFFFFFFFFFFu};
  for (int bit = 0; bit < 64; ++bit) {
    const std::uint64_t power = std::uint64_t{1} << bit;
    words.insert(words.end(), {power - 1, power, power + 1, ~power});
  }
  // Every part at its largest, alone and together.
  words.insert(words.end(), {0xFFFF000000000000u, 0x0000FFFFFF000000u, 0x0000000000FFFFFFu,
                             0xFFFFFFFFFF000000u, 0x0000FFFFFFFFFFFFu});
  return words;
}

TEST(LaneDraws, RemainderByPartsIsTheRemainderOfTheWord) {
  std::vector<std::uint64_t> words = EdgeWords();
  SplitMix64 generator(7);
  for (int i = 0; i < 1'000'000; ++i) {
    words.push_back(generator.Next());
  }
  for (const DrawBound& bound : {Below10, Below31}) {
    for (const std::uint64_t word : words) {
      ASSERT_EQ(ResidueByParts(word, bound), word % bound.n) << "word " << word << " n " << bound.n;
    }
  }
}

TEST(LaneDraws, RejectsTheWordsBelowTwoToTheSixtyFourModN) {
  // 2^64 ends in the digit 6; and as 2^5 leaves 1 modulo 31, 2^64 = 2^60 2^4 leaves 16.
  EXPECT_EQ(Below10.rejectBelow, 6u);
  EXPECT_EQ(Below31.rejectBelow, 16u);
}

}  // namespace
}  // namespace veldran
