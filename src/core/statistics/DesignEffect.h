#pragma once

#include <cstdint>
#include <optional>

#include "statistics/Wilson.h"

namespace veldran {

// The 36 decisions of a run share its noise, so they are not independent
// trials: a run is a cluster. What a point counts of its runs as clusters:
// the runs R, the decisions N, the error marks E = sum e_i and the sum of
// squares Q = sum e_i^2 of the error marks e_i of every run i. Q adds up
// over blocks and shards like the other counts.
struct ClusterCounts {
  std::uint64_t runs = 0;
  std::uint64_t decided = 0;
  std::uint64_t errors = 0;
  std::uint64_t errorSquares = 0;
};

// The design effect: the variance of the rate p = E / N with the runs as
// clusters over the variance the Wilson interval assumes, p (1 - p) / N.
// With m = N / R the decisions of a mean run, the ratio estimator's
// variance is s^2 / (R m^2), where
//
//   s^2 = (Q - E^2 / R) / (R - 1)
//
// is the variance of the runs' error marks about their mean E / R (each run
// taken to decide m; unplaced decisions make runs differ by a decision or
// two, rarely). Hence
//
//   deff = s^2 / (m p (1 - p)),
//
// 1 when the marks fall as independent trials would, above 1 when they
// come in bunches. None without two runs, or without an error or a right
// decision (the variance is then no measure of anything).
std::optional<double> DesignEffect(const ClusterCounts& counts);

// The Wilson interval of the rate with the runs as clusters: Wilson's
// closed form on the effective counts E / d and N / d, d = max(1, deff)
// (never narrower than the plain interval; d = 1 where there is no design
// effect to measure, which leaves the plain interval).
ProportionInterval ClusterInterval(const ClusterCounts& counts, double z = NormalQuantile95);

}  // namespace veldran
