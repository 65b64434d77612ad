#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/DrawBounds.h"
#include "common/Random.h"

namespace veldran {
namespace {

std::vector<std::uint64_t> EdgeWords() {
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

TEST(DrawBounds, RemainderByPartsIsTheRemainderOfTheWord) {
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

TEST(DrawBounds, RejectsTheWordsBelowTwoToTheSixtyFourModN) {
  EXPECT_EQ(Below10.rejectBelow, 6u);
  EXPECT_EQ(Below31.rejectBelow, 16u);
}

// A generator whose state stands at step k gives, at its next draw, the
// word of step k + 1: at each rejected step the rejected word, and the
// steps around it give accepted ones.
TEST(DrawBounds, FindsEveryStepWhereRandomTenRejectsAWord) {
  for (int k = 0; k < RejectedBelow10.count; ++k) {
    const std::uint64_t state = (RejectedBelow10.step[k] - 1) * GoldenGamma;
    ASSERT_EQ(StepOf(state) + 1, RejectedBelow10.step[k]);
    SplitMix64 generator(state);
    EXPECT_EQ(generator.Next(), static_cast<std::uint64_t>(k));
    EXPECT_GE(generator.Next(), Below10.rejectBelow);
  }
}

}  // namespace
}  // namespace veldran
