/*
 * Finds where a measured error-rate curve crosses a target rate and compares two such crossings.
 * EsN0AtRate filters and sorts a copy of the sweep, then interpolates in the first bracketing
 * pair. LossDecibels runs it on both sweeps and subtracts, so a positive loss means the step needs
 * more Es/N0 than the reference.
 */
#include "statistics/LossAtRate.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "common/Elementary.h"

namespace veldran {

std::optional<double> EsN0AtRate(std::span<const SweepPoint> sweep, double targetRate) {
  if (!(targetRate > 0.0 && targetRate < 1.0)) {
    throw std::invalid_argument("the target rate must lie between 0 and 1");
  }
  std::vector<SweepPoint> points;
  for (const SweepPoint& point : sweep) {
    if (std::isfinite(point.esN0Decibels) && point.rate > 0.0) {
      points.push_back(point);
    }
  }
  std::stable_sort(points.begin(), points.end(), [](const SweepPoint& a, const SweepPoint& b) {
    return a.esN0Decibels < b.esN0Decibels;
  });
  const double target = NaturalLog(targetRate);
  // With fewer than two points left the loop never runs and the result is none.
  for (std::size_t i = 1; i < points.size(); ++i) {
    const SweepPoint& low = points[i - 1];
    const SweepPoint& high = points[i];
    const bool brackets = (low.rate >= targetRate && high.rate <= targetRate) ||
                          (low.rate <= targetRate && high.rate >= targetRate);
    if (!brackets) {
      continue;
    }
    // Equal rates would make the divisor of the interpolation zero.
    if (low.rate == high.rate) {  // both at the target
      return low.esN0Decibels;
    }
    const double lowLog = NaturalLog(low.rate);
    // Rates of 1e-2 at 10 dB and 1e-4 at 12 dB put a target of 1e-3 at 11 dB, halfway in the
    // logarithm.
    return low.esN0Decibels + (target - lowLog) * (high.esN0Decibels - low.esN0Decibels) /
                                  (NaturalLog(high.rate) - lowLog);
  }
  return std::nullopt;
}

std::optional<double> LossDecibels(std::span<const SweepPoint> step,
                                   std::span<const SweepPoint> reference, double targetRate) {
  const std::optional<double> atStep = EsN0AtRate(step, targetRate);
  const std::optional<double> atReference = EsN0AtRate(reference, targetRate);
  if (!atStep || !atReference) {
    return std::nullopt;
  }
  return *atStep - *atReference;
}

}  // namespace veldran
