#include "common/Random.h"

#include "common/RangeViolation.h"
#include "common/RunConstants.h"

namespace veldran {

namespace {

// Random(n) for a bound known when compiling: the same draws, with the
// remainders taken by multiplication instead of division.
template <std::uint64_t Bound>
std::int16_t DrawBelow(SplitMix64& generator) {
  constexpr std::uint64_t rejectBelow = (0 - Bound) % Bound;  // 2^64 mod Bound
  std::uint64_t word = generator.Next();
  while (word < rejectBelow) {
    word = generator.Next();
  }
  return static_cast<std::int16_t>(word % Bound);
}

}  // namespace

std::int16_t SeededRandom::Random(std::int16_t n) {
  // The run draws Random(10) for phases and noise and Random(31) for symbols.
  static_assert(PhaseDrawBound == NoiseDrawBound);
  switch (n) {
    case NoiseDrawBound:
      return DrawBelow<NoiseDrawBound>(generator_);
    case SymbolDrawBound:
      return DrawBelow<SymbolDrawBound>(generator_);
    default:
      break;
  }
  if (n < 1) {
    throw RangeViolation("Random bound", n, 1, INT16_MAX);
  }
  const auto bound = static_cast<std::uint64_t>(n);
  const std::uint64_t rejectBelow = (0 - bound) % bound;  // 2^64 mod n
  std::uint64_t word = generator_.Next();
  while (word < rejectBelow) {
    word = generator_.Next();
  }
  return static_cast<std::int16_t>(word % bound);
}

void SeededRandom::Draw(std::int16_t n, std::span<std::int16_t> out) {
  switch (n) {
    case NoiseDrawBound:
      for (std::int16_t& value : out) {
        value = DrawBelow<NoiseDrawBound>(generator_);
      }
      return;
    case SymbolDrawBound:
      for (std::int16_t& value : out) {
        value = DrawBelow<SymbolDrawBound>(generator_);
      }
      return;
    default:
      RandomSource::Draw(n, out);
  }
}

}  // namespace veldran
