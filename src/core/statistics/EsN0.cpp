#include "statistics/EsN0.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace veldran {
namespace {

constexpr int DrawCount = 10;

// What one unit of NoiseLevel makes of v in a sample: 1e-5, then the
// division by 84.
double SampleScale(int noiseLevel) {
  if (noiseLevel < 0) {
    throw std::invalid_argument("the noise level must be at least 0");
  }
  return 1e-5 * noiseLevel / 84.0;
}

double DrawMean() {
  double sum = 0.0;
  for (int r = 0; r < DrawCount; ++r) {
    sum += NoiseDrawValue(r);
  }
  return sum / DrawCount;
}

// The variance of the ten equally likely values, exactly as a distribution
// (divided by 10, not 9), from the deviations about the mean.
double DrawVariance() {
  const double mean = DrawMean();
  double sum = 0.0;
  for (int r = 0; r < DrawCount; ++r) {
    const double deviation = NoiseDrawValue(r) - mean;
    sum += deviation * deviation;
  }
  return sum / DrawCount;
}

}  // namespace

double SampleNoiseMean(int noiseLevel) {
  return DrawMean() * SampleScale(noiseLevel);
}

double SampleNoiseVariance(int noiseLevel) {
  const double scale = SampleScale(noiseLevel);
  return DrawVariance() * scale * scale;
}

double BinNoisePower(int noiseLevel) {
  // sum cos^2 + sum sin^2 over the window: one per sample.
  return FullWindowSamples * SampleNoiseVariance(noiseLevel);
}

double BinMeanOffset(int noiseLevel, int harmonic) {
  if (harmonic < 7 || harmonic > 29 || harmonic % 2 == 0) {
    throw std::invalid_argument("the carriers are the odd harmonics 7 to 29");
  }
  return SampleNoiseMean(noiseLevel) / std::sin(std::numbers::pi * harmonic / 84.0);
}

double ModelEsN0(int noiseLevel) {
  const double noisePower = BinNoisePower(noiseLevel);
  if (noisePower == 0.0) {
    return std::numeric_limits<double>::infinity();
  }
  return CarrierBinMagnitude * CarrierBinMagnitude / noisePower;
}

}  // namespace veldran
