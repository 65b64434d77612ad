#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>

#include "statistics/EsN0.h"

namespace veldran {
namespace {

// v for the draws r = 0 ... 9: r - 5 as an unsigned 16-bit value, / 5.0.
constexpr std::array<double, 10> DrawValues = {13106.2, 13106.4, 13106.6, 13106.8, 13107.0,
                                               0.0,     0.2,     0.4,     0.6,     0.8};

// What one unit of NoiseLevel makes of v in a sample.
double SampleFactor(int noiseLevel) {
  return 1e-5 * noiseLevel / 84.0;
}

double AnalysisAngle(int n, int harmonic) {
  return n * harmonic * 2.0 * std::numbers::pi / 84.0;
}

TEST(ModelNoise, DrawValuesAreTheUnsignedDifferenceOverFive) {
  for (int r = 0; r < 10; ++r) {
    EXPECT_DOUBLE_EQ(NoiseDrawValue(r), DrawValues[r]) << r;
  }
}

// Var u = 2 + 65531^2/4 for the two clusters of five integers, Var v =
// Var u / 25 = 42943119.69, E v = 6553.5.
TEST(ModelNoise, SampleMomentsAreTheDrawsScaled) {
  for (const int level : {1, 10, 99}) {
    SCOPED_TRACE(level);
    const double factor = SampleFactor(level);
    EXPECT_NEAR(SampleNoiseMean(level), 6553.5 * factor, 1e-15 * 6553.5 * factor);
    const double variance = 42943119.69 * factor * factor;
    EXPECT_NEAR(SampleNoiseVariance(level), variance, 1e-14 * variance);
  }
  EXPECT_EQ(SampleNoiseMean(0), 0.0);
  EXPECT_EQ(SampleNoiseVariance(0), 0.0);
}

// Every odd harmonic over every full window: sum cos^2 = sum sin^2 = 21,
// sum cos sin = 0, and |sum exp(i t_n)| = 1 / sin(pi k / 84).
TEST(ModelNoise, FullWindowSumsOfTheAnalysisAngles) {
  for (int harmonic = 7; harmonic <= 29; harmonic += 2) {
    for (int start = 1; start <= 29; ++start) {
      SCOPED_TRACE(testing::Message() << "k " << harmonic << " start " << start);
      double cosSquares = 0.0;
      double sinSquares = 0.0;
      double products = 0.0;
      std::complex<double> phasors = 0.0;
      for (int n = start; n < start + FullWindowSamples; ++n) {
        const double angle = AnalysisAngle(n, harmonic);
        cosSquares += std::cos(angle) * std::cos(angle);
        sinSquares += std::sin(angle) * std::sin(angle);
        products += std::cos(angle) * std::sin(angle);
        phasors += std::polar(1.0, angle);
      }
      EXPECT_NEAR(cosSquares, 21.0, 1e-12);
      EXPECT_NEAR(sinSquares, 21.0, 1e-12);
      EXPECT_NEAR(products, 0.0, 1e-12);
      EXPECT_NEAR(std::abs(phasors), 1.0 / std::sin(std::numbers::pi * harmonic / 84.0), 1e-12);
    }
  }
}

// (1/16) / (42 Var w) = 1.05e11 / (42943119.69 L^2).
TEST(ModelEsN0, ClosedFormAtSeveralLevels) {
  struct Level {
    int noiseLevel;
    double decibels;
  };
  constexpr Level Levels[] = {
      {1, 33.882957}, {10, 13.882957}, {20, 7.862357}, {40, 1.841757}, {99, -6.029747}};
  for (const Level& level : Levels) {
    SCOPED_TRACE(level.noiseLevel);
    const double L = level.noiseLevel;
    const double expected = 1.05e13 / (4294311969.0 * L * L);
    EXPECT_NEAR(ModelEsN0(level.noiseLevel), expected, 1e-13 * expected);
    EXPECT_NEAR(10.0 * std::log10(ModelEsN0(level.noiseLevel)), level.decibels, 1e-6);
  }
}

TEST(ModelEsN0, NoNoiseIsInfinite) {
  EXPECT_EQ(ModelEsN0(0), std::numeric_limits<double>::infinity());
}

TEST(ModelEsN0, NegativeLevelIsRefused) {
  EXPECT_THROW(ModelEsN0(-1), std::invalid_argument);
  EXPECT_THROW(BinMeanOffset(10, 8), std::invalid_argument);
  EXPECT_THROW(BinMeanOffset(10, 31), std::invalid_argument);
}

// Draws of the ten values, equally likely, from a generator of the test's
// own.
class NoiseDraws : public testing::Test {
 protected:
  double Draw() { return DrawValues[pick_(generator_)]; }

 private:
  std::mt19937_64 generator_{0x5eed'0f'd4a7ull};
  std::uniform_int_distribution<int> pick_{0, 9};
};

// The noise term alone: its sample variance over 3e5 draws sets N0 and
// hence Es/N0. The variance of two nearly point-like clusters hardly
// fluctuates (only through the share of draws in each), so the agreement
// is tight.
TEST_F(NoiseDraws, EsN0FromTheNoiseTermsVariance) {
  constexpr int draws = 300000;
  constexpr int level = 10;
  double sum = 0.0;
  double squares = 0.0;
  for (int i = 0; i < draws; ++i) {
    const double w = Draw() * SampleFactor(level);
    sum += w;
    squares += w * w;
  }
  const double mean = sum / draws;
  const double variance = squares / draws - mean * mean;
  EXPECT_NEAR(variance, SampleNoiseVariance(level), 1e-5 * variance);
  const double esN0 = CarrierBinMagnitude * CarrierBinMagnitude / (42.0 * variance);
  EXPECT_NEAR(ModelEsN0(level), esN0, 1e-5 * esN0);
}

// The whole bin: 2e5 windows of 42 draws correlated as the receiver does;
// the spread of C + iS about its mean is N0 and the mean is the fixed
// offset that the noise's mean leaves in the bin. Both to within five
// standard deviations of the estimate.
struct WindowCase {
  int harmonic;
  int start;
  int noiseLevel;
};

class NoiseInABin : public NoiseDraws, public testing::WithParamInterface<WindowCase> {};

TEST_P(NoiseInABin, SpreadIsN0AndMeanIsTheOffset) {
  const WindowCase window = GetParam();
  constexpr int windows = 200000;
  const double factor = SampleFactor(window.noiseLevel);
  std::complex<double> sum = 0.0;
  double re2 = 0.0;
  double im2 = 0.0;
  for (int i = 0; i < windows; ++i) {
    std::complex<double> bin = 0.0;
    for (int n = window.start; n < window.start + FullWindowSamples; ++n) {
      bin += Draw() * factor * std::polar(1.0, AnalysisAngle(n, window.harmonic));
    }
    sum += bin;
    re2 += bin.real() * bin.real();
    im2 += bin.imag() * bin.imag();
  }
  const std::complex<double> mean = sum / static_cast<double>(windows);
  const double power =
      re2 / windows - mean.real() * mean.real() + im2 / windows - mean.imag() * mean.imag();
  const double n0 = BinNoisePower(window.noiseLevel);
  // A variance estimate of near-Gaussian parts has a relative spread of
  // 1/sqrt(windows) for the two parts together.
  EXPECT_NEAR(power, n0, 5.0 * n0 / std::sqrt(windows));
  const double esN0 = CarrierBinMagnitude * CarrierBinMagnitude / power;
  EXPECT_NEAR(ModelEsN0(window.noiseLevel), esN0, 5.0 * esN0 / std::sqrt(windows));
  const double meanSpread = std::sqrt(n0 / windows);
  EXPECT_NEAR(std::abs(mean), BinMeanOffset(window.noiseLevel, window.harmonic), 5.0 * meanSpread);
}

INSTANTIATE_TEST_SUITE_P(FullWindows, NoiseInABin,
                         testing::Values(WindowCase{7, 1, 10}, WindowCase{21, 29, 40},
                                         WindowCase{29, 12, 99}));

}  // namespace
}  // namespace veldran
