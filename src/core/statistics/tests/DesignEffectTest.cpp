/*
 * Checks the design effect of errors that bunch within runs, and the confidence interval widened
 * by it, against results reached by another route. Each test writes the marks of its runs as a
 * plain list, which CountsOf condenses into the sums the library works from. The expected value
 * comes from the list itself, from the Wilson interval, or is nullopt where a ratio of variances
 * has no value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "statistics/DesignEffect.h"

namespace veldran {
namespace {

constexpr std::uint64_t DecisionsPerRun = 36;

// The squares are summed run by run, since they carry the spread between runs: {1, 0, 2, 0} gives
// 4 runs, 144 decided, 3 errors and 5 as the sum of squares.
ClusterCounts CountsOf(const std::vector<std::uint64_t>& marks) {
  ClusterCounts counts;
  for (const std::uint64_t e : marks) {
    ++counts.runs;
    counts.decided += DecisionsPerRun;
    counts.errors += e;
    counts.errorSquares += e * e;
  }
  return counts;
}

// The textbook route: the sample variance of the runs' marks about their
// mean, over the binomial variance of one run of 36 decisions.
double DirectDesignEffect(const std::vector<std::uint64_t>& marks) {
  const double runs = static_cast<double>(marks.size());
  const double mean = std::accumulate(marks.begin(), marks.end(), 0.0) / runs;
  double squares = 0.0;
  for (const std::uint64_t e : marks) {
    squares += (static_cast<double>(e) - mean) * (static_cast<double>(e) - mean);
  }
  const double p = mean / DecisionsPerRun;
  // Needs two runs or more and a rate strictly between 0 and 1, or a divisor is zero. For {36, 0,
  // 0, 0} the mean is 9, the squares sum to 972, and 972 / 3 over 36 * 0.25 * 0.75 = 6.75 gives
  // 48.
  return squares / (runs - 1.0) / (DecisionsPerRun * p * (1.0 - p));
}

TEST(DesignEffect, IsTheRunsVarianceOverTheBinomials) {
  for (const std::vector<std::uint64_t>& marks :
       {std::vector<std::uint64_t>{1, 0, 2, 0}, {36, 0, 0, 0}, {3, 3, 3, 4}, {0, 0, 1, 0, 0, 7}}) {
    EXPECT_NEAR(*DesignEffect(CountsOf(marks)), DirectDesignEffect(marks), 1e-12) << marks.size();
  }
  // A run wrong in all its decisions or in none: 36 R / (R - 1).
  EXPECT_DOUBLE_EQ(*DesignEffect(CountsOf({36, 0, 0, 0})), 48.0);
}

// Independent decisions have no design effect: 1 to within the spread of a
// variance estimated over 20000 runs (about 1 %).
TEST(DesignEffect, IndependentDecisionsGiveOne) {
  std::mt19937_64 generator(0xdeffu);
  std::bernoulli_distribution wrong(0.1);
  std::vector<std::uint64_t> marks;
  for (int run = 0; run < 20000; ++run) {
    std::uint64_t e = 0;
    for (std::uint64_t d = 0; d < DecisionsPerRun; ++d) {
      e += wrong(generator) ? 1 : 0;
    }
    marks.push_back(e);
  }
  // The tolerance is about five times that spread, and the fixed seed makes the draws repeatable.
  EXPECT_NEAR(*DesignEffect(CountsOf(marks)), 1.0, 0.05);
}

TEST(DesignEffect, NoneWithoutTwoRunsAnErrorAndARightDecision) {
  // One run has no variance between runs; no errors, or nothing but errors, make the binomial
  // variance zero.
  EXPECT_EQ(DesignEffect(CountsOf({3})), std::nullopt);
  EXPECT_EQ(DesignEffect(CountsOf({0, 0, 0})), std::nullopt);
  EXPECT_EQ(DesignEffect(CountsOf({36, 36})), std::nullopt);
  EXPECT_EQ(DesignEffect(ClusterCounts{}), std::nullopt);
}

TEST(ClusterInterval, IsWilsonOnTheEffectiveCounts) {
  const ClusterCounts bunched = CountsOf({36, 0, 0, 0});
  const ProportionInterval cluster = ClusterInterval(bunched);
  // Dividing both counts by the design effect of 48 keeps the rate at 1/4 but leaves 0.75 errors
  // in 3 trials, so the interval must be wider than that of 36 in 144.
  const ProportionInterval effective = WilsonIntervalOf(36.0 / 48.0, 144.0 / 48.0);
  EXPECT_EQ(cluster.low, effective.low);
  EXPECT_EQ(cluster.high, effective.high);
  const ProportionInterval plain = WilsonInterval(36, 144);
  EXPECT_LT(cluster.low, plain.low);
  EXPECT_GT(cluster.high, plain.high);
}

// A design effect below 1, or none at all, leaves the plain interval.
TEST(ClusterInterval, NeverNarrowerThanThePlainOne) {
  // Four equal runs have a design effect of 0; the other two lists have none.
  for (const std::vector<std::uint64_t>& marks :
       {std::vector<std::uint64_t>{3, 3, 3, 3}, {0, 0, 0}, {5}}) {
    const ClusterCounts counts = CountsOf(marks);
    const ProportionInterval cluster = ClusterInterval(counts);
    const ProportionInterval plain = WilsonInterval(counts.errors, counts.decided);
    EXPECT_EQ(cluster.low, plain.low);
    EXPECT_EQ(cluster.high, plain.high);
  }
}

TEST(WilsonIntervalOf, WholeCountsGiveTheIntegerForm) {
  // Counts this small convert to double exactly, so the bounds must be equal, not just close.
  for (const auto& [e, n] : {std::pair<std::uint64_t, std::uint64_t>{0, 10}, {3, 7}, {10, 10}}) {
    const ProportionInterval whole = WilsonInterval(e, n);
    const ProportionInterval of = WilsonIntervalOf(static_cast<double>(e), static_cast<double>(n));
    EXPECT_EQ(whole.low, of.low);
    EXPECT_EQ(whole.high, of.high);
  }
  EXPECT_THROW(WilsonIntervalOf(2.5, 2.0), std::invalid_argument);
  EXPECT_THROW(WilsonIntervalOf(-0.5, 2.0), std::invalid_argument);
}

}  // namespace
}  // namespace veldran
