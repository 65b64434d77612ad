#pragma once

#include <cstdint>

#include "common/Random.h"
#include "common/RunConstants.h"

namespace veldran {

// Random(n) in vector lanes takes the remainder of a 64-bit word without a 64-bit
// division, which no vector unit has: the word is split into three parts,
// word = a 2^48 + b 2^24 + c, and since 2^48 and 2^24 leave the remainders
// r48 and r24, the word leaves the remainder of s = a r48 + b r24 + c, a
// number below 2^32. That remainder is s - n q, with the quotient q taken
// as the high bits of a 32-by-32-bit product, s m / 2^shift, where
// m = floor(2^shift / n) + 1 exceeds 2^shift / n by e / n (0 < e <= n):
// q is then floor(s / n) whenever s e < 2^shift.
struct DrawBound {
  std::uint64_t n = 1;
  std::uint64_t rejectBelow = 0;  // 2^64 mod n: words below it are drawn again
  std::uint64_t r48 = 0;
  std::uint64_t r24 = 0;
  std::uint64_t magic = 0;
  int shift = 0;
};

inline constexpr std::uint64_t Low24 = 0xFFFFFF;

constexpr DrawBound BoundOf(std::uint64_t n) {
  DrawBound bound;
  bound.n = n;
  bound.rejectBelow = (0 - n) % n;
  bound.r24 = (std::uint64_t{1} << 24) % n;
  bound.r48 = (bound.r24 * bound.r24) % n;
  int bits = 0;
  while ((std::uint64_t{1} << bits) < n) {
    ++bits;
  }
  bound.shift = 32 + bits - 1;
  bound.magic = (std::uint64_t{1} << bound.shift) / n + 1;
  return bound;
}

// The largest s the split can give.
constexpr std::uint64_t LargestPartSum(const DrawBound& b) {
  return 0xFFFF * b.r48 + Low24 * b.r24 + Low24;
}

// Whether the bound's quotient is exact for every s the split can give and
// every factor fits 32 bits.
constexpr bool QuotientIsExact(const DrawBound& b) {
  const std::uint64_t excess = b.magic * b.n - (std::uint64_t{1} << b.shift);
  return b.magic < (std::uint64_t{1} << 32) && LargestPartSum(b) < (std::uint64_t{1} << 32) &&
         excess <= b.n && LargestPartSum(b) * excess < (std::uint64_t{1} << b.shift);
}

// The generator's output mixer undone: the state whose next word is `word`
// (the mixer is a bijection of 64-bit words).
constexpr std::uint64_t UnshiftedRight(std::uint64_t y, int shift) {
  std::uint64_t x = y;
  for (int i = 0; i < 64 / shift + 1; ++i) {
    x = y ^ (x >> shift);
  }
  return x;
}

// The inverse of an odd number mod 2^64: Newton's iteration doubles the
// right bits each step.
constexpr std::uint64_t InverseOfOdd(std::uint64_t odd) {
  std::uint64_t x = odd;
  for (int i = 0; i < 6; ++i) {
    x *= 2 - odd * x;
  }
  return x;
}

constexpr std::uint64_t StateMixedInto(std::uint64_t word) {
  std::uint64_t z = UnshiftedRight(word, MixShifts[2]);
  z = UnshiftedRight(z * InverseOfOdd(MixFactors[1]), MixShifts[1]);
  return UnshiftedRight(z * InverseOfOdd(MixFactors[0]), MixShifts[0]);
}
static_assert(SplitMixOutput(StateMixedInto(0x0123456789ABCDEFu)) == 0x0123456789ABCDEFu);

// A generator's state counted in steps: state = Step(state) gamma mod 2^64.
// The draws state + gamma, ..., state + k gamma are the steps
// Step(state) + 1 ... Step(state) + k.
inline constexpr std::uint64_t GammaInverse = InverseOfOdd(GoldenGamma);

constexpr std::uint64_t StepOf(std::uint64_t state) {
  return state * GammaInverse;
}

// The steps at which the generator gives a word Random(n) rejects: there
// are exactly 2^64 mod n of them (at most 16 for the bounds used).
struct RejectedSteps {
  int count = 0;
  std::uint64_t step[16] = {};
};

constexpr RejectedSteps RejectedStepsOf(const DrawBound& b) {
  RejectedSteps r;
  r.count = static_cast<int>(b.rejectBelow);
  for (std::uint64_t word = 0; word < b.rejectBelow; ++word) {
    r.step[word] = StepOf(StateMixedInto(word));
  }
  return r;
}

static_assert(PhaseDrawBound == NoiseDrawBound);
inline constexpr DrawBound Below10 = BoundOf(NoiseDrawBound);   // phases and noise
inline constexpr DrawBound Below31 = BoundOf(SymbolDrawBound);  // symbols
static_assert(QuotientIsExact(Below10) && QuotientIsExact(Below31));
inline constexpr RejectedSteps RejectedBelow10 = RejectedStepsOf(Below10);
static_assert(RejectedBelow10.count == 6 && StepOf(GoldenGamma) == 1);

// word mod n, the way every lane takes it.
constexpr std::uint64_t ResidueByParts(std::uint64_t word, const DrawBound& b) {
  const std::uint64_t s = (word >> 48) * b.r48 + ((word >> 24) & Low24) * b.r24 + (word & Low24);
  const std::uint64_t q = (s * b.magic) >> b.shift;
  return s - q * b.n;
}

}  // namespace veldran
