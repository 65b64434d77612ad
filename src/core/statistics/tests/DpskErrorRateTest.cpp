/*
 * Checks the symbol error rate of differential phase detection by several independent routes:
 * tabulated values, the closed form for two phases, the limits of no signal and no noise, a
 * brute-force integral and a simulated detector. The function takes Es/N0 as a plain ratio, so
 * levels given in dB pass through FromDecibels first. Tolerances are mostly relative to the
 * expected rate, because the rates span hundreds of decades.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>

#include "statistics/DpskErrorRate.h"

namespace veldran {
namespace {

double FromDecibels(double db) {
  return std::pow(10.0, db / 10.0);
}

struct TabulatedRate {
  int M;
  double esN0Db;
  double rate;  // five significant digits
};

constexpr TabulatedRate TabulatedRates[] = {
    {4, 10.0, 1.7295e-2}, {8, 10.0, 2.2355e-1}, {2, 5.0, 2.1165e-2},
    {4, 5.0, 1.9558e-1},  {8, 5.0, 5.0632e-1},
};

TEST(DpskSymbolErrorRate, ReproducesTabulatedRates) {
  for (const TabulatedRate& tabulated : TabulatedRates) {
    SCOPED_TRACE(testing::Message() << "M " << tabulated.M << " at " << tabulated.esN0Db << " dB");
    // Half a unit in the fifth significant digit: for 1.7295e-2 the floored logarithm is -2, which
    // gives 5e-7.
    const double halfLastDigit = 0.5e-4 * std::pow(10.0, std::floor(std::log10(tabulated.rate)));
    EXPECT_NEAR(DpskSymbolErrorRate(tabulated.M, FromDecibels(tabulated.esN0Db)), tabulated.rate,
                halfLastDigit);
  }
}

TEST(DpskSymbolErrorRate, BinaryIsHalfTheExponential) {
  for (const double esN0 : {0.0, 0.1, 1.0, FromDecibels(5.0), 10.0, 100.0, 700.0}) {
    SCOPED_TRACE(esN0);
    const double expected = 0.5 * std::exp(-esN0);
    // At a ratio of 700 the rate is near 5e-305, where any ordinary absolute tolerance would
    // accept a plain 0.
    EXPECT_NEAR(DpskSymbolErrorRate(2, esN0), expected, 1e-13 * expected);
  }
}

// Without signal the detector guesses among M phases.
TEST(DpskSymbolErrorRate, NoSignalGivesAGuess) {
  for (const int M : {2, 3, 4, 8, 16, 64}) {
    SCOPED_TRACE(M);
    EXPECT_NEAR(DpskSymbolErrorRate(M, 0.0), (M - 1.0) / M, 1e-14);
  }
}

// The integral as written, by composite Simpson over a fine grid: slow but
// obviously right for an integrand this smooth.
double PawulaBySimpson(int M, double esN0) {
  // With a = cos(pi / M) below 1, the denominator 1 - a cos(theta) never falls under 1 - a, so the
  // integrand stays finite over the whole range.
  const double sqrtG = std::sin(std::numbers::pi / M);
  const double a = std::cos(std::numbers::pi / M);
  constexpr int panels = 1 << 16;
  const double h = std::numbers::pi / panels;
  double sum = 0.0;
  for (int j = 0; j <= panels; ++j) {
    const double theta = -std::numbers::pi / 2.0 + j * h;
    const double denominator = 1.0 - a * std::cos(theta);
    // Simpson weights run 1, 4, 2, ..., 4, 1, which needs an even number of panels; the common
    // factor h / 3 is applied at the return.
    const double weight = (j == 0 || j == panels) ? 1.0 : (j % 2 == 1 ? 4.0 : 2.0);
    sum += weight * std::exp(-esN0 * denominator) / denominator;
  }
  return sqrtG / (2.0 * std::numbers::pi) * sum * h / 3.0;
}

TEST(DpskSymbolErrorRate, AgreesWithABruteForceIntegralToTenDigits) {
  for (const int M : {3, 4, 8, 16}) {
    for (const double esN0 : {0.5, FromDecibels(5.0), 10.0, FromDecibels(15.0), 100.0, 1000.0}) {
      SCOPED_TRACE(testing::Message() << "M " << M << " Es/N0 " << esN0);
      const double expected = PawulaBySimpson(M, esN0);
      EXPECT_NEAR(DpskSymbolErrorRate(M, esN0), expected, 1e-10 * expected);
    }
  }
}

// The differential detector itself in complex Gaussian noise of power N0
// (N0/2 per part) on two consecutive symbols of energy 1: the rate the
// formula gives is what that detector makes, in this convention of Es/N0.
double SimulatedDpskRate(int M, double esN0, int trials) {
  std::mt19937_64 generator(20240611u + M);
  // With symbol energy 1, N0 is 1 / esN0, so each part has variance 0.5 / esN0; the ratio must be
  // above zero.
  std::normal_distribution<double> part(0.0, std::sqrt(0.5 / esN0));
  std::uniform_int_distribution<int> symbol(0, M - 1);
  const double spacing = 2.0 * std::numbers::pi / M;
  int errors = 0;
  for (int t = 0; t < trials; ++t) {
    const int sent = symbol(generator);
    // Only the phase change carries the symbol, so the earlier one can be sent at phase 0 without
    // loss of generality.
    const std::complex<double> previous(1.0 + part(generator), part(generator));
    const std::complex<double> current =
        std::polar(1.0, sent * spacing) + std::complex<double>(part(generator), part(generator));
    const double change = std::arg(current * std::conj(previous));
    // The argument lies within -pi ... pi, so the rounded step can be negative. Adding M before
    // the second remainder brings it to 0 ... M - 1: for M = 4 a change of -pi/2 rounds to -1 and
    // becomes symbol 3.
    const int decided = static_cast<int>(std::lround(change / spacing) % M + M) % M;
    errors += decided != sent;
  }
  return static_cast<double>(errors) / trials;
}

TEST(DpskSymbolErrorRate, MatchesASimulatedDifferentialDetector) {
  constexpr int trials = 400000;
  for (const int M : {2, 4, 8}) {
    SCOPED_TRACE(M);
    const double esN0 = FromDecibels(5.0);
    const double expected = DpskSymbolErrorRate(M, esN0);
    // The standard deviation of a rate estimated from independent trials; for M = 4, a rate near
    // 0.196 gives about 6.3e-4, so five of them allow about 3.1e-3.
    const double sigma = std::sqrt(expected * (1.0 - expected) / trials);
    EXPECT_NEAR(SimulatedDpskRate(M, esN0, trials), expected, 5.0 * sigma);
  }
}

TEST(DpskSymbolErrorRate, NoNoiseGivesNoError) {
  EXPECT_EQ(DpskSymbolErrorRate(4, std::numeric_limits<double>::infinity()), 0.0);
}

TEST(DpskSymbolErrorRate, RefusesWhatHasNoMeaning) {
  EXPECT_THROW(DpskSymbolErrorRate(1, 10.0), std::invalid_argument);
  EXPECT_THROW(DpskSymbolErrorRate(4, -0.1), std::invalid_argument);
  // A NaN compares false with everything, so a bare test for a negative ratio would let it
  // through.
  EXPECT_THROW(DpskSymbolErrorRate(4, std::numeric_limits<double>::quiet_NaN()),
               std::invalid_argument);
}

}  // namespace
}  // namespace veldran
