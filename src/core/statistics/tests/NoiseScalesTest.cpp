// The noise models' scales against the draws' values and the Es/N0 of the
// noise: the centred draws' mean is the draws' mean, the Gaussian's
// standard deviation the one Es/N0 is computed with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/NoiseScales.h"
#include "statistics/EsN0.h"
#include "statistics/EsN0Figures.h"

namespace veldran {
namespace {

constexpr double SampleScale(int noiseLevel) {
  return 1e-5 * noiseLevel / 84.0;
}

// The variance of the ten draws' values.
double DrawVariance() {
  double squares = 0.0;
  for (int r = 0; r < 10; ++r) {
    const double deviation = NoiseDrawValue(r) - NoiseDrawMean;
    squares += deviation * deviation;
  }
  return squares / 10.0;
}

TEST(NoiseScales, MeanIsTheDrawsMean) {
  double sum = 0.0;
  for (int r = 0; r < 10; ++r) {
    sum += NoiseDrawValue(r);
  }
  EXPECT_EQ(sum / 10.0, NoiseDrawMean);
  for (int level = 0; level <= 99; ++level) {
    const double mean = NoiseDrawMean * SampleScale(level);
    EXPECT_NEAR(SampleNoiseMean(level), mean, 0x1p-50 * mean) << level;
  }
  // The centred draws: about 0, up to the rounding of 0.2, 0.4, ...
  double centred = 0.0;
  for (int r = 0; r < 10; ++r) {
    centred += CentredNoiseValue(NoiseDrawValue(r));
  }
  EXPECT_NEAR(centred, 0.0, 1e-11);
}

// The square root of the ten draws' variance (their squared deviations
// from their mean, over 10) and of the exact 42943119.69, both rounded
// once: the same double.
TEST(NoiseScales, DeviationIsTheRootOfTheDrawsVariance) {
  EXPECT_EQ(std::sqrt(DrawVariance()), NoiseDrawDeviation);
  EXPECT_EQ(std::sqrt(42943119.69), NoiseDrawDeviation);
  EXPECT_EQ(GaussianNoiseValue(1.0), NoiseDrawDeviation);
}

// The integer m and exponent k of a positive double x = m 2^k, m < 2^53.
struct Binary {
  std::uint64_t mantissa;
  int exponent;
};
Binary BinaryOf(double x) {
  int exponent = 0;
  const double fraction = std::frexp(x, &exponent);
  return {static_cast<std::uint64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

// NoiseDrawDeviation^2, exactly (as 128-bit integers), lies within 2^-52
// of the ten draws' variance; the Gaussian noise (NoiseDrawDeviation z *
// 1e-5) * L / 84 has the variance Es/N0 takes from the sample noises of
// each level to 2 parts in 2^52, and every level's Es/N0 reads the same
// with either.
TEST(NoiseScales, GaussianNoiseHasTheDrawsEsN0) {
  __extension__ typedef unsigned __int128 Wide;
  const Binary deviation = BinaryOf(NoiseDrawDeviation);
  const Binary variance = BinaryOf(DrawVariance());
  const int shift =
      variance.exponent - 2 * deviation.exponent;  // variance in units of the square's
  ASSERT_TRUE(shift >= 0 && shift < 64);
  const Wide square = Wide{deviation.mantissa} * deviation.mantissa;
  const Wide target = Wide{variance.mantissa} << shift;
  const Wide difference = square > target ? square - target : target - square;
  EXPECT_LT(difference << 52, target);
  for (int level = 1; level <= 99; ++level) {
    const double scale = SampleScale(level);
    const double gaussian = NoiseDrawDeviation * NoiseDrawDeviation * scale * scale;
    EXPECT_NEAR(gaussian, SampleNoiseVariance(level), 0x1p-50 * gaussian) << level;
    const double esN0 = CarrierBinMagnitude * CarrierBinMagnitude / (FullWindowSamples * gaussian);
    EXPECT_EQ(DecibelsText(10.0 * std::log10(esN0)), *EsN0DecibelsText(level)) << level;
  }
}

}  // namespace
}  // namespace veldran
