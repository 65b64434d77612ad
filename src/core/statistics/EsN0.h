#pragma once

#include <cstdint>

#include "common/RunConstants.h"
#include "modem/FrameSynthesis.h"

namespace veldran {

// The model's noise expressed as the Es/N0 of a receiver bin.
//
// These figures label the plots and are no value of a run, so the sine
// below is the C library's, not the run's own correctly rounded one: its
// last bits may differ between machines.
//
// The noise of one sample. With NoiseLevel L other than 0, every sample draws
// r = Random(10) and forms r - 5 in unsigned 16-bit arithmetic, u = 0 ... 4
// for r = 5 ... 9 and u = 65531 ... 65535 for r = 0 ... 4; v = u / 5.0 is one
// of 13106.2, 13106.4, 13106.6, 13106.8, 13107.0, 0, 0.2, 0.4, 0.6, 0.8, each
// with probability 1/10. The sum of the carriers gains (v * 1e-5) * L before
// the division by 84, so the sample gains
//
//   w = v * 1e-5 * L / 84,
//
// drawn afresh and independently for every sample.
//
// Mean and variance of v, exactly. u falls into two equally likely clusters
// of five consecutive integers, {0 ... 4} and {65531 ... 65535}. Its mean is
// the midpoint 65535/2; its variance is the variance within a cluster,
// (5^2 - 1)/12 = 2, plus the square of half the distance between the
// clusters' centres, (65531/2)^2:
//
//   Var u = 2 + 65531^2 / 4 = 4294311969 / 4,
//   E v = 13107 / 2 = 6553.5,   Var v = Var u / 25 = 42943119.69,
//   E w = 6553.5e-5 * L / 84,   Var w = 42943119.69e-10 * L^2 / 84^2.
//
// The noise in a bin. Over a full window of 42 consecutive samples the
// receiver forms, for harmonic k, C = sum s_n cos t_n and S = sum s_n sin t_n
// with t_n = n k 2 pi / 84. The noise's share of C has the variance
// Var w * sum cos^2 t_n, that of S Var w * sum sin^2 t_n, and their
// covariance is Var w * sum cos t_n sin t_n. For every odd
// harmonic 7 ... 29 the angle 2 t_n advances by 2 pi k / 42 per sample, so
// the 42 unit vectors exp(2i t_n) make k whole turns and cancel; hence
// sum cos^2 t_n = sum sin^2 t_n = 21 and sum cos t_n sin t_n = 0, and
//
//   Var C = Var S = 21 Var w,   E|noise of C + iS|^2 = 42 Var w.
//
// The frame correction then rotates the pair, which leaves circular noise as
// it is, and the detection multiplies it by 100, which scales the carrier
// and the noise alike and cancels in their ratio.
//
// Es/N0 of a complex baseband bin. Es = |s|^2, the power of the noiseless
// bin value; a carrier analysed over a full window has |C + iS| = 0.25 (25
// after the scale of 100), so Es = 1/16. N0 = Var C + Var S, the noise power
// of the complex bin, N0/2 in each of its two parts. This is the convention
// in which binary DPSK has the error rate exp(-Es/N0) / 2. So
//
//   Es/N0 = (1/16) / (42 Var w) = 1.05e11 / (42943119.69 L^2)
//         = 2445.0948... / L^2,
//
// 13.88 dB at L = 10, 7.86 dB at 20, 1.84 dB at 40, -6.03 dB at 99, and
// infinite at L = 0, where no noise is drawn.
//
// The mean. The noise is never negative; its mean E w is left out of N0,
// since a reference in zero-mean Gaussian noise has no counterpart to it.
// It does not vanish in the bins: a constant is not orthogonal to an odd
// harmonic over half the fundamental's period, and sum exp(i t_n) over a full
// window has the magnitude 1 / sin(pi k / 84), from 3.86 at k = 7 down to
// 1.13 at k = 29. The mean therefore shifts every bin by a fixed offset of
// E w / sin(pi k / 84) (at L = 10 and k = 7 about 0.12 of the carrier's
// 0.25; at every level 0.84 of the noise's standard deviation per part at
// k = 7, 0.25 at k = 29), which the frame correction turns by k pi / 3
// from frame to frame, so it does not cancel in the comparison of
// consecutive frames. The model's error rates can depart from the Gaussian
// reference at the same Es/N0 by that offset as well as by the two-valued
// shape of the draws and by the detector's rounding.
//
// All of this holds for a full window only (a start of 1 to 29); the
// shorter windows no longer separate the carriers.

// The noise of a sample is the modem's own: NoiseTerm of each draw, divided
// by PeriodSamples (modem/FrameSynthesis.h, where NoiseDrawValue gives v).
// The carrier's magnitude in a bin over a full window, before the scale of
// 100 in detection.
inline constexpr double CarrierBinMagnitude = 0.25;

// The number of samples of a full analysis window.
inline constexpr int FullWindowSamples = WindowSamples;

// E w and Var w of the noise in one sample; 0 at NoiseLevel 0.
double SampleNoiseMean(int noiseLevel);
double SampleNoiseVariance(int noiseLevel);

// Var C + Var S of the noise in a bin over a full window: N0.
double BinNoisePower(int noiseLevel);

// The magnitude of the fixed offset the noise's mean adds to the bin of
// harmonic k (odd, 7 ... 29; anything else is an std::invalid_argument)
// over a full window.
double BinMeanOffset(int noiseLevel, int harmonic);

// Es/N0, linear, of a bin over a full window; +infinity at NoiseLevel 0.
// A negative level is an std::invalid_argument.
double ModelEsN0(int noiseLevel);

}  // namespace veldran
