#include "common/Random.h"

#include "common/RangeViolation.h"

namespace veldran {

std::int16_t SeededRandom::Random(std::int16_t n) {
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

}  // namespace veldran
