#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/Random.h"
#include "common/RangeViolation.h"

namespace veldran {
namespace {

std::vector<std::int16_t> Draws(std::uint64_t seed, std::int16_t n, int count) {
  SeededRandom random(seed);
  std::vector<std::int16_t> draws;
  for (int i = 0; i < count; ++i) {
    draws.push_back(random.Random(n));
  }
  return draws;
}

// A run is reproduced from its seed only while the generator stays the same:
// these are the first words of SplitMix64 from seed 0, worked out from the
// algorithm (add 0x9E3779B97F4A7C15, then the mixer) apart from this code.
TEST(SplitMix64, FirstWordsFromSeedZero) {
  SplitMix64 generator(0);
  EXPECT_EQ(generator.Next(), 0xE220A8397B1DCDAFu);
  EXPECT_EQ(generator.Next(), 0x6E789E6AA1B965F4u);
  EXPECT_EQ(generator.Next(), 0x06C45D188009454Fu);
}

TEST(SeededRandom, DrawsAreTheWordsModuloTheBound) {
  // None of these words lies in the few rejected below 2^64 mod n.
  EXPECT_EQ(Draws(0, 10, 3), (std::vector<std::int16_t>{5, 0, 9}));
  EXPECT_EQ(Draws(0, 31, 3), (std::vector<std::int16_t>{16, 25, 2}));
}

TEST(SeededRandom, SameSeedSameSequenceOtherSeedOtherSequence) {
  EXPECT_EQ(Draws(20250611, 32767, 64), Draws(20250611, 32767, 64));
  EXPECT_NE(Draws(20250611, 32767, 64), Draws(20250612, 32767, 64));
  EXPECT_NE(Draws(0, 32767, 64), Draws(1, 32767, 64));
}

TEST(SeededRandom, RandomOfOneIsAlwaysZero) {
  EXPECT_EQ(Draws(99, 1, 1000), std::vector<std::int16_t>(1000, 0));
}

TEST(SeededRandom, StaysInRangeAndIsRoughlyUniform) {
  struct Case {
    std::int16_t n;
    double chiSquareBound;  // about the 0.1 % tail for n - 1 degrees of freedom
  };
  const Case cases[] = {{10, 27.9}, {31, 59.7}};
  constexpr int TotalDraws = 100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Random(" << c.n << ")");
    SeededRandom random(12345);
    std::vector<int> counts(c.n, 0);
    for (int i = 0; i < TotalDraws; ++i) {
      const std::int16_t draw = random.Random(c.n);
      ASSERT_GE(draw, 0);
      ASSERT_LT(draw, c.n);
      ++counts[draw];
    }
    const double expected = static_cast<double>(TotalDraws) / c.n;
    double chiSquare = 0.0;
    for (const int count : counts) {
      chiSquare += (count - expected) * (count - expected) / expected;
    }
    EXPECT_LT(chiSquare, c.chiSquareBound);
  }
}

TEST(SeededRandom, BoundBelowOneIsAViolation) {
  SeededRandom random(1);
  for (const std::int16_t n : {0, -1, -32768}) {
    try {
      random.Random(n);
      ADD_FAILURE() << "Random(" << n << ") gave a value";
    } catch (const RangeViolation& violation) {
      EXPECT_EQ(violation.What(), "Random bound");
      EXPECT_EQ(violation.Value(), std::to_string(n));
    }
  }
}

}  // namespace
}  // namespace veldran
