#pragma once

#include <cstdint>
#include <optional>

#include "statistics/Wilson.h"

namespace veldran {

// Two models counted on the same runs: run i gives model a e_i errors of
// d_i decisions and model b e'_i of d'_i. Their rate ratio and its interval
// need, besides each model's sums, the sums of the products within a run
// (the runs are clusters, and the models share them). All are sums over
// runs, so they add up over blocks and shards like every other count.
struct PairedCounts {
  std::uint64_t runs = 0;
  // Model a: sum e, sum d, sum e^2, sum e d, sum d^2.
  std::uint64_t errorsA = 0;
  std::uint64_t decidedA = 0;
  std::uint64_t errorSquaresA = 0;
  std::uint64_t errorsTimesDecidedA = 0;
  std::uint64_t decidedSquaresA = 0;
  // Model b: the same of e' and d'.
  std::uint64_t errorsB = 0;
  std::uint64_t decidedB = 0;
  std::uint64_t errorSquaresB = 0;
  std::uint64_t errorsTimesDecidedB = 0;
  std::uint64_t decidedSquaresB = 0;
  // Across: sum e e', sum e d', sum d e', sum d d'.
  std::uint64_t errorsAErrorsB = 0;
  std::uint64_t errorsADecidedB = 0;
  std::uint64_t decidedAErrorsB = 0;
  std::uint64_t decidedADecidedB = 0;

  void AddRun(std::uint64_t errorsOfA, std::uint64_t decidedOfA, std::uint64_t errorsOfB,
              std::uint64_t decidedOfB);
  void Add(const PairedCounts& other);

  friend bool operator==(const PairedCounts&, const PairedCounts&) = default;
};

// A ratio's confidence interval, 0 <= low <= high.
struct RatioInterval {
  double low;
  double high;
};

struct RateRatio {
  // R = (E' / D') / (E / D) with E = sum e, D = sum d, E' and D' of b.
  double ratio;
  // The standard error of ln R and the interval R exp(-+ z se); none
  // without two runs or without an error of b (R = 0).
  std::optional<double> logStandardError;
  std::optional<RatioInterval> interval;
};

// The rate ratio of model b to model a and its interval, by the delta
// method on ln R with the runs as clusters. With the per-run values
//
//   u_i = e_i / E - d_i / D,   u'_i = e'_i / E' - d'_i / D',
//
// ln R - ln R_true is, to first order, sum (u'_i - u_i), a sum over runs
// of terms with mean 0, so its variance is estimated by
//
//   se^2 = n / (n - 1) sum (u'_i - u_i)^2,
//
// and sum (u'_i - u_i)^2 expands into the counted sums:
//
//   sum (e'/E' - e/E)^2 = sum e'^2 / E'^2 - 2 sum e e' / (E E') + sum e^2 / E^2
//   sum (d'/D' - d/D)^2 = sum d'^2 / D'^2 - 2 sum d d' / (D D') + sum d^2 / D^2
//   sum (e'/E' - e/E)(d'/D' - d/D) = sum e'd' / (E'D') - sum e'd / (E'D)
//                                    - sum e d' / (E D') + sum e d / (E D)
//   sum (u' - u)^2 = first - 2 third + second,
//
// each group evaluated so that two models with the same counts in every
// run give exactly 0 (R = 1 with the interval [1, 1]). The interval is
// R exp(-z se) ... R exp(z se), with our own exponential. One model alone
// (u' = 0) gives the variance of ln(E / D) that the design effect gives,
// deff (1 - p) / (p D), when every run decides alike; unlike the design
// effect, the decisions' own spread from run to run (unplaced ones, a
// detector that decides every carrier) is counted too.
//
// None without a run, a decision of each model or an error of model a
// (no rate to divide by). Without an error of model b, R = 0 and no
// interval: on the scale of ln R nothing is known (the cluster interval of
// b's rate alone still bounds it).
std::optional<RateRatio> PairedRateRatio(const PairedCounts& counts, double z = NormalQuantile95);

}  // namespace veldran
