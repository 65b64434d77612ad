/*
 * Measures how far errors bunch within runs and widens the Wilson interval where they do:
 * ClusterInterval divides errors and decisions by the same factor, which keeps the rate and
 * shrinks the sample.
 */
#include "statistics/DesignEffect.h"

#include <algorithm>
#include <cmath>

namespace veldran {

std::optional<double> DesignEffect(const ClusterCounts& counts) {
  // These cases would make a divisor below zero: runs - 1, decided, or rate * (1 - rate).
  if (counts.runs < 2 || counts.errors == 0 || counts.errors >= counts.decided) {
    return std::nullopt;
  }
  const double runs = static_cast<double>(counts.runs);
  const double errors = static_cast<double>(counts.errors);
  const double decided = static_cast<double>(counts.decided);
  const double spread =
      (static_cast<double>(counts.errorSquares) - errors * errors / runs) / (runs - 1.0);
  const double rate = errors / decided;
  const double perRun = decided / runs;
  return spread / (perRun * rate * (1.0 - rate));
}

ProportionInterval ClusterInterval(const ClusterCounts& counts, double z) {
  const double effect = std::max(1.0, DesignEffect(counts).value_or(1.0));
  return WilsonIntervalOf(static_cast<double>(counts.errors) / effect,
                          static_cast<double>(counts.decided) / effect, z);
}

}  // namespace veldran
