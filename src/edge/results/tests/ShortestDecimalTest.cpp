// The shortest round-trip text of a double, worked out with printf and
// strtod, against the standard library's std::to_chars: the same text for
// every kind of double.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "results/ShortestDecimal.h"

namespace veldran {
namespace {

// The text std::to_chars gives without a format or precision: the fewest digits that read back as
// the same double. It writes no closing zero, so the string is built from the two pointers. The
// longest such text has 24 characters, which fits in the 32 here.
std::string ToChars(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : "error";
}

std::vector<double> TestValues() {
  using Limits = std::numeric_limits<double>;
  // Edge cases picked by hand: 1e22 is the largest power of ten a double holds exactly, 1e23 is
  // already rounded, and 9007199254740993 (2^53 + 1) becomes 9007199254740992.
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                0.1,
                                0.3,
                                1.0 / 3.0,
                                2.0 / 3.0,
                                1e-5,
                                1.25e-5,
                                0.001,
                                0.0001,
                                123456789.0,
                                1e15,
                                1e16,
                                1e17,
                                1e21,
                                1e22,
                                1e23,
                                5e-324,
                                Limits::max(),
                                Limits::min(),
                                Limits::denorm_min(),
                                9007199254740993.0};
  // At a power of two the gap to the next lower double is mostly half the gap to the next higher
  // one, so rounding has uneven room on the two sides.
  for (int e = -1074; e <= 1023; ++e) {
    values.push_back(std::ldexp(1.0, e));
  }
  for (int e = -323; e <= 308; ++e) {
    values.push_back(std::pow(10.0, e));
  }
  // Rates as a study gives them: errors over decisions.
  for (std::uint64_t decided : {36ull, 1000ull, 36864ull, 36000000ull}) {
    // The step leaves at most 97 rates for a denominator. The + 1 keeps it above zero: 36 / 97 is
    // 0, so 36 decisions are run through one by one.
    for (std::uint64_t errors = 0; errors <= decided; errors += decided / 97 + 1) {
      values.push_back(static_cast<double>(errors) / static_cast<double>(decided));
    }
  }
  // Doubles of every magnitude, from random bit patterns.
  std::mt19937_64 random(20261225);
  while (values.size() < 30000) {
    const double value = std::bit_cast<double>(random());
    // Bit patterns with all exponent bits set are infinities or NaNs and are passed over.
    if (std::isfinite(value)) {
      values.push_back(value);
    }
  }
  return values;
}

TEST(ShortestDecimal, ByPrintfIsTheStandardLibrarysText) {
  for (const double value : TestValues()) {
    ASSERT_EQ(ShortestDecimalByPrintf(value), ToChars(value))
        << std::bit_cast<std::uint64_t>(value);
  }
  EXPECT_EQ(ShortestDecimal(1.25e-5), "1.25e-05");
  EXPECT_EQ(ShortestDecimal(0.001), "0.001");
  EXPECT_EQ(ShortestDecimal(1250.0), "1250");
}

}  // namespace
}  // namespace veldran
