#include "statistics/Wilson.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace veldran {

ProportionInterval WilsonInterval(std::uint64_t errors, std::uint64_t trials, double z) {
  if (errors > trials) {
    throw std::invalid_argument("more errors than trials");
  }
  return WilsonIntervalOf(static_cast<double>(errors), static_cast<double>(trials), z);
}

ProportionInterval WilsonIntervalOf(double errors, double trials, double z) {
  if (!(errors >= 0.0 && errors <= trials)) {
    throw std::invalid_argument("more errors than trials, or fewer than none");
  }
  if (trials == 0.0) {
    return {0.0, 1.0};
  }
  const double e = errors;
  const double n = trials;
  const double z2 = z * z;
  const double centre = (e + z2 / 2.0) / (n + z2);
  const double half = z * std::sqrt(e * (n - e) / n + z2 / 4.0) / (n + z2);
  // At the ends centre and half are equal in exact arithmetic; rounding
  // must not leave a bound a hair beyond 0 or 1, nor a hair inside them.
  const double low = errors == 0.0 ? 0.0 : std::max(0.0, centre - half);
  const double high = errors == trials ? 1.0 : std::min(1.0, centre + half);
  return {low, high};
}

}  // namespace veldran
