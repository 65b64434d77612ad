/*
 * Pins the checked conversions to 16 and 32 bits at the exact edges of their ranges: values inside
 * must come back as integers, and values outside must throw a RangeViolation whose fields name the
 * conversion and its bounds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/Arithmetic.h"
#include "common/RangeViolation.h"

namespace veldran {
namespace {

TEST(Narrow16, AcceptsTheWholeSixteenBitRange) {
  EXPECT_EQ(Narrow16(-32768, "x"), -32768);
  EXPECT_EQ(Narrow16(32767, "x"), 32767);
  EXPECT_EQ(Narrow16(0, "x"), 0);
}

TEST(Narrow16, RefusesJustOutsideAndNamesTheValue) {
  for (const std::int32_t value : {-32769, 32768}) {
    try {
      Narrow16(value, "PlaneX");
      // Reached only if nothing was thrown; it records the failure without leaving the loop, so
      // the other value is still tried.
      ADD_FAILURE() << value << " was narrowed";
    } catch (const RangeViolation& violation) {
      EXPECT_EQ(violation.What(), "PlaneX");
      EXPECT_EQ(violation.Value(), std::to_string(value));
      EXPECT_EQ(violation.Low(), -32768);
      EXPECT_EQ(violation.High(), 32767);
    }
  }
}

TEST(Round, NearestWithHalvesAwayFromZero) {
  constexpr auto Min = std::numeric_limits<std::int32_t>::min();
  constexpr auto Max = std::numeric_limits<std::int32_t>::max();
  struct Case {
    Real x;
    std::int32_t rounded;
  };
  // The bounds apply to the rounded result, not to x: 2147483647.4 already exceeds Max, yet rounds
  // down to it and must be accepted.
  const Case cases[] = {
      {0.0, 0},
      {0.5, 1},
      {-0.5, -1},
      {1.5, 2},
      {2.5, 3},
      {-2.5, -3},
      {49.4999, 49},
      {-49.5001, -50},
      // The largest double below one half: adding 0.5 and flooring gives 1.
      {0.49999999999999994, 0},
      {-0.49999999999999994, 0},
      {2147483647.0, Max},
      {2147483647.4, Max},
      {-2147483648.0, Min},
      {-2147483648.4, Min},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Round(c.x), c.rounded) << "Round(" << c.x << ")";
  }
}

TEST(Round, RefusesNaNAndValuesBeyondThirtyTwoBits) {
  // 2147483647.5 is the first half past the top: away from zero it becomes 2147483648, one more
  // than fits. NaN compares false with both bounds, so a test of the form x < low || x > high
  // would let it through.
  const Real cases[] = {std::numeric_limits<Real>::quiet_NaN(),
                        2147483647.5,
                        -2147483648.5,
                        1e10,
                        std::numeric_limits<Real>::infinity(),
                        -std::numeric_limits<Real>::infinity()};
  for (const Real x : cases) {
    try {
      Round(x);
      ADD_FAILURE() << "Round(" << x << ") gave a value";
    } catch (const RangeViolation& violation) {
      EXPECT_EQ(violation.What(), "Round result");
      EXPECT_EQ(violation.Low(), std::numeric_limits<std::int32_t>::min());
      EXPECT_EQ(violation.High(), std::numeric_limits<std::int32_t>::max());
    }
  }
}

}  // namespace
}  // namespace veldran
