// Our own logarithm and exponential against MPFR: within an ulp over every
// binade, the special values as IEEE arithmetic has them, the split of
// ln 2 exact where it must be.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/BitCast.h"
#include "common/Elementary.h"
#include "common/tests/MpfrNumbers.h"

namespace veldran {
namespace {

using test::Exact;

constexpr double Inf = std::numeric_limits<double>::infinity();

// Positive doubles spread evenly over the binades from 2^(lowest - 1023)
// (0: the subnormals) up to 2^(highest - 1023).
std::vector<double> OverTheBinades(int count, std::uint64_t lowest, std::uint64_t highest,
                                   std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::uint64_t> exponent(lowest, highest);
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t mantissa = random() & ((std::uint64_t{1} << 52) - 1);
    values.push_back(BitCast<double>((exponent(random) << 52) | mantissa));
  }
  return values;
}

// The largest error of one of our functions against MPFR's over the
// values, each within an ulp.
double WorstUlps(const std::vector<double>& values, double (*ours)(double),
                 int (*exact)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  double worst = 0.0;
  for (const double x : values) {
    Exact value(x);
    exact(value.get(), value.get(), MPFR_RNDN);
    const double ulps = test::UlpsFrom(ours(x), value.get());
    EXPECT_LE(ulps, 1.0) << std::hexfloat << x;
    worst = std::max(worst, ulps);
  }
  return worst;
}

TEST(NaturalLog, IsWithinAnUlpOverEveryBinade) {
  std::vector<double> values = OverTheBinades(50000, 0, 2046, 1);
  // Near 1, where ln x is small and f carries it, and at the mantissa's
  // switch at sqrt 2.
  std::mt19937_64 random(2);
  for (int i = 0; i < 5000; ++i) {
    const double offset = std::ldexp(1.0, -static_cast<int>(random() % 52));
    values.push_back(1.0 + offset * static_cast<double>(random() % 1000) / 1000.0);
    values.push_back(1.0 - offset * static_cast<double>(random() % 1000) / 2000.0);
    values.push_back(std::ldexp(elementary::Sqrt2, static_cast<int>(random() % 200) - 100) *
                     (1.0 + static_cast<double>(static_cast<int>(random() % 200) - 100) * 0x1p-52));
  }
  RecordProperty("WorstUlps", std::to_string(WorstUlps(values, NaturalLog, mpfr_log)));
}

TEST(NaturalLog, SpecialValues) {
  EXPECT_EQ(NaturalLog(1.0), 0.0);
  EXPECT_FALSE(std::signbit(NaturalLog(1.0)));
  EXPECT_EQ(NaturalLog(0.0), -Inf);
  EXPECT_EQ(NaturalLog(-0.0), -Inf);
  EXPECT_EQ(NaturalLog(Inf), Inf);
  EXPECT_TRUE(std::isnan(NaturalLog(-1.0)));
  EXPECT_TRUE(std::isnan(NaturalLog(-Inf)));
  EXPECT_TRUE(std::isnan(NaturalLog(std::numeric_limits<double>::quiet_NaN())));
  const double smallest = std::numeric_limits<double>::denorm_min();
  Exact exact(smallest);
  mpfr_log(exact.get(), exact.get(), MPFR_RNDN);
  EXPECT_LE(test::UlpsFrom(NaturalLog(smallest), exact.get()), 1.0);
}

TEST(NaturalExp, IsWithinAnUlpOverItsRange) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> anywhere(-745.0, 709.78);
  std::vector<double> values;
  for (int i = 0; i < 50000; ++i) {
    values.push_back(anywhere(random));
  }
  // Small arguments of every binade, both signs, and the ends of the range.
  for (const double x : OverTheBinades(10000, 900, 1030, 4)) {
    values.push_back(x);
    values.push_back(-x);
  }
  for (int k = 0; k < 1000; ++k) {
    values.push_back(709.782712893384 - k * 1e-3);
    values.push_back(-708.3 - k * 1e-3);  // the subnormal results
  }
  RecordProperty("WorstUlps", std::to_string(WorstUlps(values, NaturalExp, mpfr_exp)));
}

TEST(NaturalExp, SpecialValues) {
  EXPECT_EQ(NaturalExp(0.0), 1.0);
  EXPECT_EQ(NaturalExp(-0.0), 1.0);
  EXPECT_EQ(NaturalExp(Inf), Inf);
  EXPECT_EQ(NaturalExp(-Inf), 0.0);
  EXPECT_EQ(NaturalExp(709.79), Inf);
  EXPECT_EQ(NaturalExp(-746.0), 0.0);
  EXPECT_TRUE(std::isnan(NaturalExp(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(NaturalExp(0x1p-60), 1.0);
  EXPECT_EQ(NaturalExp(-0x1p-60), 1.0);
  EXPECT_TRUE(std::isfinite(NaturalExp(std::nextafter(709.782712893384, 0.0))));
  EXPECT_EQ(NaturalExp(std::nextafter(709.782712893384, 710.0)), Inf);
  EXPECT_EQ(NaturalExp(-0x1.74910d52d3051p+9), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(NaturalExp(-0x1.74910d52d3052p+9), 0.0);
}

// e Ln2High is exact for every exponent e of a double, and the two parts
// hold ln 2 to 2^-96 of it.
TEST(Elementary, SplitOfLn2) {
  for (int e = -1100; e <= 1100; ++e) {
    const double product = e * elementary::Ln2High;
    Exact exact(elementary::Ln2High);
    mpfr_mul_si(exact.get(), exact.get(), e, MPFR_RNDN);
    EXPECT_EQ(mpfr_cmp_d(exact.get(), product), 0) << e;
  }
  Exact ln2;
  mpfr_const_log2(ln2.get(), MPFR_RNDN);
  mpfr_sub_d(ln2.get(), ln2.get(), elementary::Ln2High, MPFR_RNDN);
  mpfr_sub_d(ln2.get(), ln2.get(), elementary::Ln2Low, MPFR_RNDN);
  EXPECT_LT(std::fabs(ln2.Double()), 0x1p-97);
  Exact root2;
  mpfr_sqrt_ui(root2.get(), 2, MPFR_RNDN);
  EXPECT_EQ(root2.Double(), elementary::Sqrt2);
}

}  // namespace
}  // namespace veldran
