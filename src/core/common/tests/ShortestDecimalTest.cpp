/*
 * Compares the text from ShortestDecimalBySearch with that of std::to_chars, first on chosen
 * values and then on pseudo-random ones. StandardText supplies the expected string, so the
 * standard library serves as the reference and no digits are written out by hand.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "common/ShortestDecimal.h"

namespace veldran {
namespace {

std::string StandardText(double value) {
  // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so 40
  // are enough. to_chars writes no terminating zero, which is why the string is built up to end.
  char text[40];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

// The search gives what the standard library's to_chars gives: the rates and
// intervals of the statistics, the edges of both forms and of the range.
TEST(ShortestDecimal, SearchMatchesTheStandardLibrary) {
  constexpr double max = std::numeric_limits<double>::max();
  for (const double value : {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.1,
                             0.5,
                             1.0 / 3,
                             2.0 / 3,
                             0.012345,
                             1.5e-5,
                             1e-4,
                             1e-5,
                             123456.0,
                             1e15,
                             1e16,
                             1e21,
                             1e22,
                             1e23,
                             123456789012345680000.0,
                             0.001,
                             0.0001234,
                             5e-324,
                             2.2250738585072014e-308,
                             max,
                             9007199254740993.0,
                             100.0,
                             1e100,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(ShortestDecimalBySearch(value), StandardText(value)) << StandardText(value);
  }
}

TEST(ShortestDecimal, SearchMatchesOnRandomValues) {
  std::mt19937_64 bits(20);
  std::uniform_real_distribution<double> rate(0.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    // Raw bit patterns can reach every exponent and both signs, subnormals and infinities
    // included, whereas the two rates stay between 0 and 1 and between 0 and 1e-6.
    const auto pattern = std::bit_cast<double>(bits());
    for (const double value : {pattern, rate(bits), rate(bits) * 1e-6}) {
      // False only for NaN, which a random pattern can be and which this comparison leaves out.
      if (value == value) {
        ASSERT_EQ(ShortestDecimalBySearch(value), StandardText(value)) << StandardText(value);
      }
    }
  }
}

}  // namespace
}  // namespace veldran
