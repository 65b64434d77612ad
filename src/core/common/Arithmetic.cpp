#include "common/Arithmetic.h"

#include <cmath>
#include <limits>

#include "common/RangeViolation.h"

namespace veldran {

void RefuseRound(Real x) {
  constexpr auto low = std::numeric_limits<std::int32_t>::min();
  constexpr auto high = std::numeric_limits<std::int32_t>::max();
  // The report shows the value as rounded, halves away from zero.
  throw RangeViolation::ForReal("Round result", std::round(x), low, high);
}

void RefuseNarrow16(std::int32_t value, const char* what) {
  constexpr auto low = std::numeric_limits<std::int16_t>::min();
  constexpr auto high = std::numeric_limits<std::int16_t>::max();
  throw RangeViolation(what, value, low, high);
}

}  // namespace veldran
