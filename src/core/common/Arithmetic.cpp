#include "common/Arithmetic.h"

#include <cmath>
#include <limits>

#include "common/RangeViolation.h"

namespace veldran {

std::int32_t Round(Real x) {
  // Within the 32-bit range, rounded without a library call: the fraction
  // left by truncation is exact, and a half or more of it rounds away from
  // zero.
  if (x > -2147483648.5 && x < 2147483647.5) {
    const auto truncated = static_cast<std::int64_t>(x);
    const Real fraction = x - static_cast<Real>(truncated);
    const std::int64_t rounded = fraction >= 0.5    ? truncated + 1
                                 : fraction <= -0.5 ? truncated - 1
                                                    : truncated;
    return static_cast<std::int32_t>(rounded);
  }
  constexpr auto low = std::numeric_limits<std::int32_t>::min();
  constexpr auto high = std::numeric_limits<std::int32_t>::max();
  const Real rounded = std::round(x);  // halves away from zero
  // Written so that NaN, which fails every comparison, is refused as well.
  if (!(rounded >= low && rounded <= high)) {
    throw RangeViolation::ForReal("Round result", rounded, low, high);
  }
  return static_cast<std::int32_t>(rounded);
}

std::int16_t Narrow16(std::int32_t value, const char* what) {
  constexpr auto low = std::numeric_limits<std::int16_t>::min();
  constexpr auto high = std::numeric_limits<std::int16_t>::max();
  if (value < low || value > high) {
    throw RangeViolation(what, value, low, high);
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace veldran
