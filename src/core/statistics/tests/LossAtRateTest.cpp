// A model's Es/N0 at a target rate on hand-checked sweeps, and the loss of
// one model against another.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "statistics/LossAtRate.h"

namespace veldran {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

struct Case {
  const char* what;
  std::vector<SweepPoint> sweep;
  double target;
  std::optional<double> expected;
};

// The log of the rate is linear in dB between the bracketing points: a
// tenfold fall over 2 dB reaches 10^-2.5 half-way, at 13 dB.
TEST(LossAtRate, EsN0AtTheTargetRate) {
  const std::vector<SweepPoint> decade{{10.0, 1e-1}, {12.0, 1e-2}, {14.0, 1e-3}};
  const Case cases[] = {
      {"on a point", decade, 1e-2, 12.0},
      {"between points", decade, std::pow(10.0, -2.5), 13.0},
      {"a quarter of the way", decade, std::pow(10.0, -1.25), 10.5},
      {"in the order of the sweep over NoiseLevel",
       {{14.0, 1e-3}, {12.0, 1e-2}, {10.0, 1e-1}},
       std::pow(10.0, -2.5),
       13.0},
      {"below every rate", decade, 1e-4, std::nullopt},
      {"above every rate", decade, 0.5, std::nullopt},
      // No errors counted at 12 dB: no logarithm, so 10 and 14 bracket it.
      {"over a point without errors", {{10.0, 1e-1}, {12.0, 0.0}, {14.0, 1e-3}}, 1e-2, 12.0},
      {"without the noiseless point", {{Inf, 0.0}, {10.0, 1e-1}, {12.0, 1e-3}}, 1e-2, 11.0},
      // Not monotone: the first crossing from the low end.
      {"at the first crossing",
       {{10.0, 1e-1}, {12.0, 1e-3}, {14.0, 1e-1}, {16.0, 1e-4}},
       1e-2,
       11.0},
      {"a single point", {{12.0, 1e-2}}, 1e-2, std::nullopt},
      {"nothing", {}, 1e-2, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> found = EsN0AtRate(c.sweep, c.target);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
    if (found) {
      EXPECT_NEAR(*found, *c.expected, 1e-12) << c.what;
    }
  }
}

// A step 1.5 dB to the right of the textbook loses 1.5 dB at any rate the
// two sweeps reach.
TEST(LossAtRate, LossIsTheStepsEsN0LessTheReferences) {
  const std::vector<SweepPoint> textbook{{6.0, 2e-1}, {8.0, 4e-2}, {10.0, 5e-3}, {12.0, 2e-4}};
  std::vector<SweepPoint> step;
  for (const SweepPoint& point : textbook) {
    step.push_back({point.esN0Decibels + 1.5, point.rate});
  }
  for (const double target : {1e-1, 1e-2, 1e-3}) {
    EXPECT_NEAR(*LossDecibels(step, textbook, target), 1.5, 1e-12) << target;
  }
  EXPECT_EQ(LossDecibels(step, textbook, 1e-5), std::nullopt);
  EXPECT_EQ(LossDecibels(step, {}, 1e-2), std::nullopt);
}

TEST(LossAtRate, TargetLiesBetweenZeroAndOne) {
  const std::vector<SweepPoint> sweep{{10.0, 1e-1}, {12.0, 1e-3}};
  for (const double target : {0.0, 1.0, -1e-2, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(EsN0AtRate(sweep, target), std::invalid_argument) << target;
  }
}

}  // namespace
}  // namespace veldran
