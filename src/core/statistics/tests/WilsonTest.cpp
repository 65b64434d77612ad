#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

#include "statistics/Wilson.h"

namespace veldran {
namespace {

constexpr double kZ = NormalQuantile95;

using Counts = std::initializer_list<std::uint64_t>;

struct KnownInterval {
  std::uint64_t errors;
  std::uint64_t trials;
  double low;
  double high;
};

// Worked out to 30 digits from the closed form in arbitrary precision.
constexpr KnownInterval KnownIntervals[] = {
    {0, 10, 0.0, 0.2775327998628892},
    {10, 10, 0.7224672001371108, 1.0},
    {1, 10, 0.017876213095072907, 0.40415002679523846},
    {50, 100, 0.40383153036599564, 0.59616846963400436},
    {3, 7, 0.15821985525146971, 0.74954163547234278},
    {1, 1000000, 1.765245767453715e-7, 5.664911804311442e-6},
    {0, 1000000, 0.0, 3.8414440639449414e-6},
    {999999, 1000000, 0.99999433508819569, 0.99999982347542325},
    {0, 1, 0.0, 0.79345068562276257},
    {1, 1, 0.20654931437723743, 1.0},
};

TEST(WilsonInterval, MatchesValuesWorkedOutInHighPrecision) {
  for (const KnownInterval& known : KnownIntervals) {
    SCOPED_TRACE(testing::Message() << known.errors << " / " << known.trials);
    const ProportionInterval interval = WilsonInterval(known.errors, known.trials);
    EXPECT_NEAR(interval.low, known.low, 1e-13 * known.low);
    EXPECT_NEAR(interval.high, known.high, 1e-13 * known.high);
  }
}

// With no error the interval is [0, z^2/(n + z^2)], with every decision in
// error [n/(n + z^2), 1]: the bounds at the ends are exact, not a rounding
// away from 0 or 1.
TEST(WilsonInterval, EndsAreExactAtNoErrorAndAtEveryError) {
  for (const std::uint64_t n : Counts{1, 2, 10, 1000, 1000000, 1000000000000}) {
    SCOPED_TRACE(n);
    const double trials = static_cast<double>(n);
    const ProportionInterval none = WilsonInterval(0, n);
    EXPECT_EQ(none.low, 0.0);
    EXPECT_NEAR(none.high, kZ * kZ / (trials + kZ * kZ), 1e-15 * none.high);
    const ProportionInterval all = WilsonInterval(n, n);
    EXPECT_EQ(all.high, 1.0);
    EXPECT_NEAR(all.low, trials / (trials + kZ * kZ), 1e-15);
  }
}

// The bounds are the roots of (e - n p)^2 = z^2 n p (1 - p), the score test
// at its limit; they must satisfy it and enclose the observed rate. (Up to
// half the trials: above, 1 - p of a bound near 1 has lost too many digits
// for the residual to be telling; the mirror test covers that side.)
TEST(WilsonInterval, BoundsSolveTheScoreEquation) {
  for (const std::uint64_t n : Counts{5, 37, 1000, 123456789}) {
    for (const std::uint64_t e : Counts{1, 2, n / 3, n / 2}) {
      SCOPED_TRACE(testing::Message() << e << " / " << n);
      const ProportionInterval interval = WilsonInterval(e, n);
      const double errors = static_cast<double>(e);
      const double trials = static_cast<double>(n);
      for (const double p : {interval.low, interval.high}) {
        const double deviation = errors - trials * p;
        const double spread = kZ * kZ * trials * p * (1.0 - p);
        EXPECT_NEAR(deviation * deviation, spread, 1e-9 * spread);
      }
      EXPECT_LT(interval.low, errors / trials);
      EXPECT_GT(interval.high, errors / trials);
    }
  }
}

// Counting the correct decisions in place of the errors mirrors the
// interval about 1/2.
TEST(WilsonInterval, CorrectCountsMirrorTheErrorCounts) {
  for (const std::uint64_t n : Counts{1, 5, 37, 1000, 123456789}) {
    for (const std::uint64_t e : Counts{0, 1, n / 3, n / 2}) {
      SCOPED_TRACE(testing::Message() << e << " / " << n);
      const ProportionInterval errors = WilsonInterval(e, n);
      const ProportionInterval correct = WilsonInterval(n - e, n);
      EXPECT_NEAR(correct.low, 1.0 - errors.high, 1e-15);
      EXPECT_NEAR(correct.high, 1.0 - errors.low, 1e-15);
    }
  }
}

TEST(WilsonInterval, WiderQuantileGivesWiderInterval) {
  const ProportionInterval at95 = WilsonInterval(7, 200);
  const ProportionInterval at99 = WilsonInterval(7, 200, 2.5758293035489004);
  EXPECT_LT(at99.low, at95.low);
  EXPECT_GT(at99.high, at95.high);
}

TEST(WilsonInterval, NoTrialsGiveTheWholeRange) {
  const ProportionInterval interval = WilsonInterval(0, 0);
  EXPECT_EQ(interval.low, 0.0);
  EXPECT_EQ(interval.high, 1.0);
}

TEST(WilsonInterval, MoreErrorsThanTrialsAreRefused) {
  EXPECT_THROW(WilsonInterval(11, 10), std::invalid_argument);
  EXPECT_THROW(WilsonInterval(1, 0), std::invalid_argument);
}

}  // namespace
}  // namespace veldran
