// The chain of five models counted by the study engine against its runs
// decided model by model and a direct computation of the paired ratio, the
// modem's own step against a plain count of the same study, the squares of
// marks by carrier and by frame against the recorded runs, and the shards'
// sums against the whole's.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "run/RecordedRun.h"
#include "run/SimulationRun.h"
#include "statistics/PointRun.h"
#include "statistics/RunSeed.h"
#include "study/ChainFigures.h"
#include "study/PointTally.h"
#include "study/tests/SmallStudy.h"

namespace veldran {
namespace {

// Eight phases at noise level 30 on all carriers: many marks a run, and
// every step of the chain apart from the one before.
Study ExplainedStudy() {
  Study study = SmallStudy();
  study.sweeps.clear();
  study.base.PskOrder = 8;
  study.base.NoiseLevel = 30;
  study.runs = 2 * BlockRuns + 100;
  study.minErrors = 0;
  study.explain = true;
  return study;
}

PointTally TallyOf(const Study& study, Shard share) {
  const PointRun point(study.base, study.Model());
  PointTally tally(study, share, false);
  while (!tally.Finished()) {
    tally.Fold(CountBlock(point, study, tally.NextBlock()));
  }
  return tally;
}

// One run's errors and decisions of each step, each decided by its own
// model's run alone.
struct RunOfTheChain {
  std::array<std::uint64_t, ChainSteps> errors{};
  std::array<std::uint64_t, ChainSteps> decided{};
};

std::vector<RunOfTheChain> RunsModelByModel(const Study& study) {
  std::vector<RunOfTheChain> runs(study.runs);
  for (std::size_t s = 0; s < ModelChain.size(); ++s) {
    const RunTables tables(study.base, ModelChain[s].model);
    for (std::uint64_t i = 0; i < study.runs; ++i) {
      const RunDecisions decisions = DecideRun(tables, SeedOfRun(study.seed, i));
      runs[i].errors[s] = static_cast<std::uint64_t>(std::popcount(decisions.wrong));
      runs[i].decided[s] = static_cast<std::uint64_t>(std::popcount(decisions.placed));
    }
  }
  return runs;
}

// The delta method the obvious way for steps a and b: the ratio of the
// totals' rates, and n / (n - 1) times the sum of squares of each run's
// u'_i - u_i about their mean (which is 0 up to rounding).
struct Direct {
  double ratio;
  double logStandardError;
};

Direct DirectRatio(const std::vector<RunOfTheChain>& runs, std::size_t a, std::size_t b) {
  double e = 0, d = 0, eB = 0, dB = 0;
  for (const RunOfTheChain& run : runs) {
    e += static_cast<double>(run.errors[a]);
    d += static_cast<double>(run.decided[a]);
    eB += static_cast<double>(run.errors[b]);
    dB += static_cast<double>(run.decided[b]);
  }
  const double n = static_cast<double>(runs.size());
  std::vector<double> g;
  double mean = 0;
  for (const RunOfTheChain& run : runs) {
    const double u = static_cast<double>(run.errors[a]) / e - static_cast<double>(run.decided[a]) / d;
    const double uB =
        static_cast<double>(run.errors[b]) / eB - static_cast<double>(run.decided[b]) / dB;
    g.push_back(uB - u);
    mean += (uB - u) / n;
  }
  double squares = 0;
  for (const double x : g) {
    squares += (x - mean) * (x - mean);
  }
  return {(eB / dB) / (e / d), std::sqrt(n / (n - 1.0) * squares)};
}

TEST(Chain, CountsEachStepAsItsModelDecidesTheRunsAndPairsThemAsADirectComputation) {
  const Study study = ExplainedStudy();
  const std::vector<RunOfTheChain> runs = RunsModelByModel(study);
  ChainCounts direct;
  for (const RunOfTheChain& run : runs) {
    direct.AddRun(run.errors, run.decided);
  }
  const PointTally tally = TallyOf(study, Shard{});
  ASSERT_EQ(tally.Chain(), direct);
  const std::array<StepFigures, ChainSteps> figures = ChainFiguresOf(tally);
  for (std::size_t s = 1; s < ModelChain.size(); ++s) {
    SCOPED_TRACE(ModelChain[s].name);
    const Direct expected = DirectRatio(runs, s - 1, s);
    ASSERT_TRUE(figures[s].ratio && figures[s].ratio->logStandardError);
    EXPECT_NEAR(figures[s].ratio->ratio, expected.ratio, 1e-14 * expected.ratio);
    EXPECT_NEAR(*figures[s].ratio->logStandardError, expected.logStandardError,
                1e-9 * expected.logStandardError);
    EXPECT_GT(expected.logStandardError, 0.0);
  }
  // Every carrier decided under the ideal detector, not all under the
  // modem's.
  EXPECT_EQ(direct.steps[0].decided, study.runs * 36);
  EXPECT_LT(direct.steps[4].decided, study.runs * 36);
}

// The modem's own step is the plain count: the same counts, squares and
// first error runs as a study that does not explain.
TEST(Chain, ItsLastStepIsThePlainCount) {
  Study study = ExplainedStudy();
  const PointTally explained = TallyOf(study, Shard{});
  study.explain = false;
  const PointTally plain = TallyOf(study, Shard{});
  EXPECT_EQ(explained.Counts(), plain.Counts());
  EXPECT_EQ(explained.ErrorSquares(), plain.ErrorSquares());
  EXPECT_EQ(explained.PartSquares(), plain.PartSquares());
  EXPECT_EQ(explained.FirstErrorRuns(), plain.FirstErrorRuns());
  const StepSums& own = explained.Chain().steps[ChainSteps - 1];
  EXPECT_EQ(own.errors, plain.Errors());
  EXPECT_EQ(own.errorSquares, plain.ErrorSquares());
  EXPECT_EQ(own.decided, TotalsOf(plain.Counts()).decided);
  EXPECT_EQ(plain.Chain(), ChainCounts{});
}

// The squares of each run's marks on each carrier and in each frame, from
// the runs recorded one by one; the shards' sums, the chain's among them,
// add up to the whole's.
TEST(Chain, SquaresByCarrierAndFrameAreThoseOfTheRunsAndAddUpOverShards) {
  const Study study = ExplainedStudy();
  PartErrorSquares expected;
  for (std::uint64_t i = 0; i < study.runs; ++i) {
    const RecordedRun run = RecordSeededRun(study.base, SeedOfRun(study.seed, i));
    std::array<std::uint64_t, CarrierCount> byCarrier{};
    std::array<std::uint64_t, DecidedFrameCount> byFrame{};
    for (const FrameRecord& frame : run.recorder.Frames()) {
      for (const CarrierRecord& carrier : frame.carriers) {
        if (frame.frame >= FirstDecidedFrame && carrier.detection.ErrorFlag) {
          ++byCarrier[static_cast<std::size_t>(carrier.h - 1)];
          ++byFrame[static_cast<std::size_t>(frame.frame - FirstDecidedFrame)];
        }
      }
    }
    for (std::size_t c = 0; c < byCarrier.size(); ++c) {
      expected.carrier[c] += byCarrier[c] * byCarrier[c];
    }
    for (std::size_t f = 0; f < byFrame.size(); ++f) {
      expected.frame[f] += byFrame[f] * byFrame[f];
    }
  }
  const PointTally whole = TallyOf(study, Shard{});
  EXPECT_EQ(whole.PartSquares(), expected);
  PartErrorSquares squares;
  ChainCounts chain;
  for (std::uint64_t index = 1; index <= 3; ++index) {
    const PointTally share = TallyOf(study, Shard{index, 3});
    squares.Add(share.PartSquares());
    chain.Add(share.Chain());
  }
  EXPECT_EQ(squares, expected);
  EXPECT_EQ(chain, whole.Chain());
}

}  // namespace
}  // namespace veldran
