#pragma once

#include <optional>
#include <span>

namespace veldran {

// One point of a sweep of one model: its Es/N0 in dB and the error rate
// measured there.
struct SweepPoint {
  double esN0Decibels;
  double rate;
};

// The Es/N0 at which the model's rate reaches targetRate (0 < targetRate
// < 1, else an std::invalid_argument), interpolated on the sweep: the
// points are taken in the order of their Es/N0, and between the first two
// neighbours whose rates bracket the target (one at least, the other at
// most the target) the log of the rate is taken as linear in dB,
//
//   x = x0 + (ln t - ln p0) (x1 - x0) / (ln p1 - ln p0),
//
// with our own logarithm, so that the figure has the same bits on every
// machine. Points without a finite Es/N0 (no noise) or without an error
// (rate 0, no logarithm) are left out; none when no two points bracket the
// target.
std::optional<double> EsN0AtRate(std::span<const SweepPoint> sweep, double targetRate);

// A step's loss in dB at the target rate: its Es/N0 at the target less the
// reference model's (the textbook step's); none unless both reach it.
std::optional<double> LossDecibels(std::span<const SweepPoint> step,
                                   std::span<const SweepPoint> reference, double targetRate);

}  // namespace veldran
