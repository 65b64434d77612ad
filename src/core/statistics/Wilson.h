#pragma once

#include <cstdint>

namespace veldran {

// A confidence interval for an error probability, both ends within 0 ... 1.
struct ProportionInterval {
  double low;
  double high;
};

// The two-sided normal quantile of a 95 % interval.
inline constexpr double NormalQuantile95 = 1.959963984540054;

// The Wilson score interval for `errors` symbol errors counted in `trials`
// decisions: the set of error probabilities p for which the observed rate
// e/n lies within z standard deviations sqrt(p(1 - p)/n) of p. Solving that
// quadratic in p gives, in closed form,
//
//   centre = (e + z^2/2) / (n + z^2)
//   half   = z * sqrt(e (n - e) / n + z^2/4) / (n + z^2)
//   [low, high] = [centre - half, centre + half].
//
// Unlike the plain normal interval it never leaves 0 ... 1 and does not
// shrink to a point at 0 or n errors: with no error low is exactly 0 and high
// is z^2 / (n + z^2); with every decision in error high is exactly 1 and low
// is n / (n + z^2). With no trials nothing is known and the interval is the
// whole range [0, 1]. More errors than trials is an std::invalid_argument.
ProportionInterval WilsonInterval(std::uint64_t errors, std::uint64_t trials,
                                  double z = NormalQuantile95);

// The same closed form on counts that need not be whole: the effective
// errors and trials of clustered decisions. 0 <= errors <= trials.
ProportionInterval WilsonIntervalOf(double errors, double trials, double z = NormalQuantile95);

}  // namespace veldran
