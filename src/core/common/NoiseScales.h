#pragma once

#include "common/Real.h"

// The noise value of a sample under each of the three noise models. A
// sample gains (value * 1e-5) * NoiseLevel before the division by 84:
//  - as drawn: value = v, the draw's one of 0, 0.2, 0.4, 0.6, 0.8, 13106.2,
//    13106.4, 13106.6, 13106.8, 13107.0, never negative;
//  - centred: value = v - NoiseDrawMean, the same two-valued draws about
//    their mean;
//  - Gaussian: value = NoiseDrawDeviation * z, z standard normal: zero mean
//    and the variance of the draws, so that Es/N0 is the same figure.
namespace veldran {

// The mean of the ten values v = u / 5, u = 0 ... 4 and 65531 ... 65535:
// 65535 / 10, exactly.
inline constexpr Real NoiseDrawMean = 6553.5;

// Their standard deviation sqrt(42943119.69) (Var v = 2/25 + 65531^2/100,
// as Es/N0 is derived), rounded to the nearest double; it is also the
// rounded square root of the ten doubles' own variance, 42943119.690000005,
// and its square lies within 2^-52 of that. The Es/N0 of the noise takes
// Var w from the ten sample noises w = (v * 1e-5) * L / 84 of each level;
// the Gaussian noise (NoiseDrawDeviation z * 1e-5) * L / 84 has the
// variance (NoiseDrawDeviation * 1e-5 * L / 84)^2, the same to 2 parts in
// 2^52 at every level: far below the 0.01 dB the figure is written to,
// so Es/N0 is the same figure.
inline constexpr Real NoiseDrawDeviation = 0x1.999199a0002p+12;  // 6553.100006103981...

constexpr Real CentredNoiseValue(Real v) {
  return v - NoiseDrawMean;
}

// z made the Gaussian noise value in place, for a value or for every lane
// of a vector of them: taken by reference, so that no vector wider than the
// baseline's registers is passed or returned by value (the kernels built
// for wider units share this one function with the baseline's).
template <typename Value>
constexpr void ScaleToGaussianNoise(Value& z) {
  z = NoiseDrawDeviation * z;
}

constexpr Real GaussianNoiseValue(Real z) {
  ScaleToGaussianNoise(z);
  return z;
}

}  // namespace veldran
