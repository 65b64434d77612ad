// The paired ratio of two models' rates: the counted sums against the
// per-run linearised values computed directly, the design effect's
// variance for one model alone, the cases without a ratio or an interval,
// and the coverage of the interval on clustered, paired synthetic runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "statistics/DesignEffect.h"
#include "statistics/PairedRatio.h"

namespace veldran {
namespace {

// One run's counts of both models.
struct RunCounts {
  std::uint64_t errorsA;
  std::uint64_t decidedA;
  std::uint64_t errorsB;
  std::uint64_t decidedB;
};

PairedCounts CountsOf(const std::vector<RunCounts>& runs) {
  PairedCounts counts;
  for (const RunCounts& run : runs) {
    counts.AddRun(run.errorsA, run.decidedA, run.errorsB, run.decidedB);
  }
  return counts;
}

// The delta method the obvious way: the ratio from the totals, each run's
// u'_i - u_i, and n times the sample variance of those about their mean.
struct Direct {
  double ratio;
  double variance;
};

Direct DirectComputation(const std::vector<RunCounts>& runs) {
  double e = 0, d = 0, eB = 0, dB = 0;
  for (const RunCounts& run : runs) {
    e += static_cast<double>(run.errorsA);
    d += static_cast<double>(run.decidedA);
    eB += static_cast<double>(run.errorsB);
    dB += static_cast<double>(run.decidedB);
  }
  std::vector<double> g;
  for (const RunCounts& run : runs) {
    const double u = static_cast<double>(run.errorsA) / e - static_cast<double>(run.decidedA) / d;
    const double uB =
        static_cast<double>(run.errorsB) / eB - static_cast<double>(run.decidedB) / dB;
    g.push_back(uB - u);
  }
  const double n = static_cast<double>(runs.size());
  double mean = 0;
  for (const double x : g) {
    mean += x / n;
  }
  double squares = 0;
  for (const double x : g) {
    squares += (x - mean) * (x - mean);
  }
  return {(eB / dB) / (e / d), n * squares / (n - 1.0)};
}

// Recorded runs of two steps of a chain (8 phases, the modem's detector
// leaving a decision or two unplaced against one that decides all 36), and
// two other pairs: b with fewer errors than a, and b with many more.
const std::vector<std::vector<RunCounts>> RecordedStudies = {
    {{3, 36, 5, 36},
     {0, 35, 1, 36},
     {7, 36, 8, 36},
     {2, 34, 2, 36},
     {0, 36, 0, 36},
     {5, 36, 6, 36},
     {1, 35, 3, 36},
     {9, 36, 11, 36}},
    {{4, 36, 1, 36}, {2, 36, 2, 36}, {0, 36, 0, 36}, {6, 36, 3, 36}, {1, 36, 0, 36}},
    {{0, 12, 4, 12},
     {1, 12, 6, 12},
     {0, 11, 2, 12},
     {2, 12, 9, 12},
     {0, 12, 1, 12},
     {1, 10, 5, 12}},
};

TEST(PairedRatio, IsTheDeltaMethodOnThePerRunValues) {
  for (const std::vector<RunCounts>& runs : RecordedStudies) {
    const std::optional<RateRatio> ratio = PairedRateRatio(CountsOf(runs));
    ASSERT_TRUE(ratio && ratio->logStandardError && ratio->interval);
    const Direct direct = DirectComputation(runs);
    EXPECT_NEAR(ratio->ratio, direct.ratio, 1e-14 * direct.ratio);
    const double se = *ratio->logStandardError;
    EXPECT_NEAR(se * se, direct.variance, 1e-12 * direct.variance);
    EXPECT_NEAR(ratio->interval->low, direct.ratio * std::exp(-NormalQuantile95 * se),
                1e-14 * direct.ratio);
    EXPECT_NEAR(ratio->interval->high, direct.ratio * std::exp(NormalQuantile95 * se),
                1e-14 * direct.ratio);
  }
}

TEST(PairedRatio, SameCountsInEveryRunGiveExactlyOne) {
  for (const std::vector<RunCounts>& runs : RecordedStudies) {
    std::vector<RunCounts> same;
    for (const RunCounts& run : runs) {
      same.push_back({run.errorsA, run.decidedA, run.errorsA, run.decidedA});
    }
    const std::optional<RateRatio> ratio = PairedRateRatio(CountsOf(same));
    ASSERT_TRUE(ratio && ratio->interval);
    EXPECT_EQ(ratio->ratio, 1.0);
    EXPECT_EQ(*ratio->logStandardError, 0.0);
    EXPECT_EQ(ratio->interval->low, 1.0);
    EXPECT_EQ(ratio->interval->high, 1.0);
  }
}

// Against a model wrong in every decision (u' = 0), the variance is that of
// ln(E / D) alone, which the design effect gives when every run decides 36.
TEST(PairedRatio, OneModelAloneHasTheDesignEffectsVariance) {
  const std::vector<std::uint64_t> marks{3, 0, 7, 2, 0, 5, 1, 9, 0, 4};
  std::vector<RunCounts> runs;
  ClusterCounts cluster;
  for (const std::uint64_t e : marks) {
    runs.push_back({e, 36, 36, 36});
    ++cluster.runs;
    cluster.decided += 36;
    cluster.errors += e;
    cluster.errorSquares += e * e;
  }
  const double p = static_cast<double>(cluster.errors) / static_cast<double>(cluster.decided);
  const double expected =
      *DesignEffect(cluster) * (1.0 - p) / (p * static_cast<double>(cluster.decided));
  const double se = *PairedRateRatio(CountsOf(runs))->logStandardError;
  EXPECT_NEAR(se * se, expected, 1e-12 * expected);
}

TEST(PairedRatio, WithoutErrorsOrRuns) {
  EXPECT_EQ(PairedRateRatio(PairedCounts{}), std::nullopt);
  // No error of a: no rate to divide by.
  EXPECT_EQ(PairedRateRatio(CountsOf({{0, 36, 2, 36}, {0, 36, 1, 36}})), std::nullopt);
  // No decision of b.
  EXPECT_EQ(PairedRateRatio(CountsOf({{1, 36, 0, 0}, {2, 36, 0, 0}})), std::nullopt);
  // No error of b: R = 0 without an interval.
  const std::optional<RateRatio> none = PairedRateRatio(CountsOf({{1, 36, 0, 36}, {2, 36, 0, 36}}));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->ratio, 0.0);
  EXPECT_FALSE(none->logStandardError);
  EXPECT_FALSE(none->interval);
  // One run: the ratio, but no spread to measure.
  const std::optional<RateRatio> one = PairedRateRatio(CountsOf({{2, 36, 3, 35}}));
  ASSERT_TRUE(one);
  EXPECT_DOUBLE_EQ(one->ratio, (3.0 / 35.0) / (2.0 / 36.0));
  EXPECT_FALSE(one->interval);
}

TEST(PairedRatio, CountsAddUpOverBlocks) {
  const std::vector<RunCounts>& runs = RecordedStudies[0];
  PairedCounts halves = CountsOf({runs.begin(), runs.begin() + 3});
  halves.Add(CountsOf({runs.begin() + 3, runs.end()}));
  EXPECT_EQ(halves, CountsOf(runs));
}

// Synthetic studies whose runs bunch their errors (each run has a rate of
// its own, spread log-normally: design effects near 3) and whose two models
// share every decision's draw (b errs where a does, at 0.6 of a's rate), a
// decision or two of a unplaced: the interval holds the true ratio 0.6 in
// 95 % of the studies.
TEST(PairedRatio, IntervalCoversTheTrueRatioOfClusteredPairedRuns) {
  constexpr int Studies = 2000;
  constexpr int Runs = 300;
  constexpr double TrueRatio = 0.6;
  std::mt19937_64 random(0xc0ffeeu);
  std::normal_distribution<double> spread(0.0, 0.8);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::bernoulli_distribution unplaced(0.02);
  int covered = 0;
  double effects = 0.0;
  for (int study = 0; study < Studies; ++study) {
    PairedCounts counts;
    ClusterCounts cluster;
    for (int run = 0; run < Runs; ++run) {
      const double rate = 0.05 * std::min(std::exp(spread(random)), 10.0);
      std::uint64_t errorsA = 0, decidedA = 0, errorsB = 0;
      for (int carrier = 0; carrier < 36; ++carrier) {
        const double draw = uniform(random);
        errorsB += draw < TrueRatio * rate ? 1 : 0;
        if (!unplaced(random)) {
          ++decidedA;
          errorsA += draw < rate ? 1 : 0;
        }
      }
      counts.AddRun(errorsA, decidedA, errorsB, 36);
      cluster.runs += 1;
      cluster.decided += decidedA;
      cluster.errors += errorsA;
      cluster.errorSquares += errorsA * errorsA;
    }
    const RatioInterval interval = *PairedRateRatio(counts)->interval;
    covered += interval.low <= TrueRatio && TrueRatio <= interval.high ? 1 : 0;
    effects += *DesignEffect(cluster) / Studies;
  }
  const double coverage = static_cast<double>(covered) / Studies;
  EXPECT_GT(effects, 2.0);
  EXPECT_NEAR(coverage, 0.95, 0.015);
  RecordProperty("Coverage", std::to_string(coverage));
  RecordProperty("MeanDesignEffect", std::to_string(effects));
}

}  // namespace
}  // namespace veldran
