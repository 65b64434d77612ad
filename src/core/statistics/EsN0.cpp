#include "statistics/EsN0.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace veldran {
namespace {

void CheckLevel(int noiseLevel) {
  if (noiseLevel < 0) {
    throw std::invalid_argument("the noise level must be at least 0");
  }
}

// The noise w of a sample whose draw is r: the synthesis's noise term,
// divided by the fundamental's period as the synthesis divides the sum.
double SampleNoise(int r, int noiseLevel) {
  return NoiseTerm(r, static_cast<std::int16_t>(noiseLevel)) / static_cast<double>(PeriodSamples);
}

}  // namespace

double SampleNoiseMean(int noiseLevel) {
  CheckLevel(noiseLevel);
  double sum = 0.0;
  for (int r = 0; r < NoiseDrawBound; ++r) {
    sum += SampleNoise(r, noiseLevel);
  }
  return sum / NoiseDrawBound;
}

// The variance of the ten equally likely values, exactly as a distribution
// (divided by 10, not 9), from the deviations about the mean.
double SampleNoiseVariance(int noiseLevel) {
  const double mean = SampleNoiseMean(noiseLevel);
  double sum = 0.0;
  for (int r = 0; r < NoiseDrawBound; ++r) {
    const double deviation = SampleNoise(r, noiseLevel) - mean;
    sum += deviation * deviation;
  }
  return sum / NoiseDrawBound;
}

double BinNoisePower(int noiseLevel) {
  // sum cos^2 + sum sin^2 over the window: one per sample.
  return FullWindowSamples * SampleNoiseVariance(noiseLevel);
}

double BinMeanOffset(int noiseLevel, int harmonic) {
  if (harmonic < FirstHarmonic || harmonic > LastHarmonic || harmonic % 2 == 0) {
    throw std::invalid_argument("the carriers are the odd harmonics 7 to 29");
  }
  return SampleNoiseMean(noiseLevel) / std::sin(std::numbers::pi * harmonic / PeriodSamples);
}

double ModelEsN0(int noiseLevel) {
  const double noisePower = BinNoisePower(noiseLevel);
  if (noisePower == 0.0) {
    return std::numeric_limits<double>::infinity();
  }
  return CarrierBinMagnitude * CarrierBinMagnitude / noisePower;
}

}  // namespace veldran
