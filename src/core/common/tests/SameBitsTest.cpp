// Digests of the bits of the functions built from basic operations alone:
// the normal value of a noise draw's word (alone and in lanes), our own
// logarithm and exponential and the exact half-spacings. The pinned values
// hold on every processor, C library, compiler and optimisation level;
// scripts/test.sh runs these tests again with the C library on its plain
// code paths (label same-bits).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/BitCast.h"
#include "common/DecisionSectors.h"
#include "common/Elementary.h"
#include "common/NormalDraw.h"
#include "common/Random.h"
#include "common/tests/BitsDigest.h"
#include "common/tests/VariantLanes.h"

namespace veldran {
namespace {

using test::BitsDigest;

// Words as Random(10) accepts them from one seed, and the outermost and
// innermost ones.
std::vector<std::uint64_t> Words() {
  std::vector<std::uint64_t> words;
  SplitMix64 generator(0x5a3eb175u);
  while (words.size() < 200000) {
    const std::uint64_t word = generator.Next();
    if (word >= normal_draw::RejectedWords) {
      words.push_back(word);
    }
  }
  for (std::uint64_t k = 0; k < 1000; ++k) {
    words.push_back(15 + 10 * k);              // the lowest tenth's first places
    words.push_back(UINT64_MAX - 1 - 10 * k);  // the highest tenth's last (residue 4)
  }
  return words;
}

TEST(SameBits, NormalValuesOfWords) {
  BitsDigest alone;
  BitsDigest inLanes;
  const std::vector<std::uint64_t> words = Words();
  std::vector<std::uint64_t> residues;
  for (const std::uint64_t word : words) {
    alone.Add(NormalOfAcceptedWord(word));
    residues.push_back(word % 10);
  }
  std::vector<double> normals(words.size());
  test::portable2::NormalsOfWords(words.data(), residues.data(), words.size(), normals.data());
  for (const double z : normals) {
    inLanes.Add(z);
  }
  EXPECT_EQ(alone.Value(), 0xb9ad76796af81372u);
  EXPECT_EQ(inLanes.Value(), alone.Value());
}

TEST(SameBits, LogarithmExponentialAndHalfSpacings) {
  BitsDigest digest;
  SplitMix64 generator(0x10ca1u);
  for (int i = 0; i < 100000; ++i) {
    // Every binade of the positive doubles, and arguments over the
    // exponential's range.
    const std::uint64_t bits = generator.Next();
    digest.Add(NaturalLog(BitCast<double>(bits >> 1)));
    digest.Add(NaturalExp(static_cast<double>(bits >> 11) * 0x1p-53 * 1454.0 - 745.0));
  }
  digest.Add(HalfSpacingCosine(4));
  digest.Add(HalfSpacingCosine(8));
  EXPECT_EQ(digest.Value(), 0x1803cd480e000829u);
}

}  // namespace
}  // namespace veldran
