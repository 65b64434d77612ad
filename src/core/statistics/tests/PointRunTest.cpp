/*
 * Checks the error, decided and unplaced counts of PointRun against a slower count made from the
 * recorded frames of AsWrittenRun. RecordedDecisions does that slower count, CornerPoints supplies
 * the settings and SeedOfRun the seeds, so both sides see the same run. Single runs are compared
 * with the record first; the batch call CountRuns is then compared with single runs, so it rests
 * on the first check. The remaining tests cover adding to counts already there and noiseless runs,
 * which need no record.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run/RunRecorder.h"
#include "run/tests/AsWrittenRun.h"
#include "statistics/PointRun.h"
#include "statistics/RunSeed.h"

namespace veldran {
namespace {

// The decisions of one run counted from the run as its formulas are
// written, every value recorded.
DecisionCounts RecordedDecisions(const Settings& settings, std::uint64_t seed) {
  DecisionCounts counts;
  for (const FrameRecord& frame : AsWrittenRun(settings, seed)) {
    // Earlier frames carry no decision. Skipping them also keeps the subtraction for f below from
    // going negative and wrapping to a huge index.
    if (frame.frame < FirstDecidedFrame) {
      continue;
    }
    for (const CarrierRecord& carrier : frame.carriers) {
      // A carrier that does not transmit adds to neither decided nor unplaced, so its cells stay
      // 0.
      if (!Transmits(settings, carrier.h)) {
        continue;
      }
      const auto c = static_cast<std::size_t>(carrier.h - 1);
      const auto f = static_cast<std::size_t>(frame.frame - FirstDecidedFrame);
      // A detection is either decided or unplaced, and an error is counted only with a decision,
      // so errors never exceed decided in a cell.
      if (HasPlanePoint(carrier.detection)) {
        ++counts.decided[c][f];
        counts.errors[c][f] += carrier.detection.ErrorFlag ? 1 : 0;
      } else {
        ++counts.unplaced[c][f];
      }
    }
  }
  return counts;
}

// Names the four settings CornerPoints varies, for the failure messages.
std::string Describe(const Settings& s) {
  return "PskOrder " + std::to_string(s.PskOrder) + ", SoloHarmonic " +
         std::to_string(s.SoloHarmonic) + ", NoiseLevel " + std::to_string(s.NoiseLevel) +
         ", WindowStart " + std::to_string(s.WindowStart);
}

// Every M, all carriers and one alone, the window's first start, a full
// window's first and last, the first short one and the last, at random
// initial phases, without and with the strongest noise.
std::vector<Settings> CornerPoints() {
  std::vector<Settings> points;
  // The loop variables are int16_t because the braces below refuse a narrowing conversion from
  // int. The grid has 3 x 3 x 5 x 2 = 90 points.
  for (const std::int16_t m : {2, 4, 8}) {
    for (const std::int16_t solo : {0, 7, 29}) {
      for (const std::int16_t start : {0, 1, 29, 30, 35}) {
        for (const std::int16_t noise : {0, 99}) {
          points.push_back({.PhaseMode = 3,
                            .Modulate = 1,
                            .PskOrder = m,
                            .RandomSymbols = 1,
                            .SoloHarmonic = solo,
                            .NoiseLevel = noise,
                            .WindowStart = start});
        }
      }
    }
  }
  return points;
}

TEST(PointRun, DecidesRunByRunAsTheRecordedRunAtCornerPoints) {
  constexpr std::uint64_t RunsPerPoint = 64;
  DecisionCounts all;
  for (const Settings& settings : CornerPoints()) {
    const PointRun point(settings);
    for (std::uint64_t i = 0; i < RunsPerPoint; ++i) {
      const std::uint64_t seed = SeedOfRun(12345, i);
      // Fresh for each run, since Count adds to what it is given; a mismatch then belongs to this
      // seed alone.
      DecisionCounts counted;
      point.Count(seed, counted);
      const DecisionCounts recorded = RecordedDecisions(settings, seed);
      ASSERT_EQ(counted, recorded) << Describe(settings) << ", run " << i << ", seed " << seed;
      all.Add(counted);
    }
  }
  // The corners hold every kind of decision: right, wrong and unplaced.
  std::uint64_t decided = 0;
  // Without these sums the comparisons above could pass on runs that never reach one of the
  // branches.
  std::uint64_t unplaced = 0;
  for (std::size_t c = 0; c < all.decided.size(); ++c) {
    for (std::size_t f = 0; f < all.decided[c].size(); ++f) {
      decided += all.decided[c][f];
      unplaced += all.unplaced[c][f];
    }
  }
  EXPECT_GT(all.TotalErrors(), 0u);
  // More decisions than errors means that some decisions were right.
  EXPECT_GT(decided, all.TotalErrors());
  EXPECT_GT(unplaced, 0u);
}

// Many runs at once, through every lane width this processor has: the
// counts and each run's marks of the runs counted one by one.
TEST(PointRun, CountsManyRunsAsOneByOneOnEveryLaneWidth) {
  // No multiple of 2, 4 or 8: 37 = 4 x 8 + 5 = 9 x 4 + 1 = 18 x 2 + 1, so a batch does not divide
  // evenly at these sizes.
  constexpr std::size_t Runs = 37;
  for (const LaneWidth width :
       {LaneWidth::Scalar, LaneWidth::Two, LaneWidth::Four, LaneWidth::Eight}) {
    if (!ProcessorRuns(width)) {
      continue;  // the lanes' own tests say which widths they skip
    }
    for (const Settings& settings : CornerPoints()) {
      const PointRun point(settings, width);
      std::vector<std::uint64_t> seeds(Runs);
      DecisionCounts oneByOne;
      std::vector<std::uint8_t> expectedMarks;
      for (std::size_t i = 0; i < Runs; ++i) {
        seeds[i] = SeedOfRun(9, i);
        // Count only adds, so the growth of the total over one call is that run's own number of
        // errors.
        const std::uint64_t before = oneByOne.TotalErrors();
        point.Count(seeds[i], oneByOne);
        expectedMarks.push_back(static_cast<std::uint8_t>(oneByOne.TotalErrors() - before));
      }
      DecisionCounts together;
      // Sized before the call, one mark for each seed; the comparison below also requires the
      // marks to be in the order of the seeds.
      std::vector<std::uint8_t> marks(Runs);
      point.CountRuns(seeds, together, marks);
      ASSERT_EQ(together, oneByOne) << Describe(settings) << ", lanes " << NameOf(width);
      ASSERT_EQ(marks, expectedMarks) << Describe(settings) << ", lanes " << NameOf(width);
    }
  }
}

TEST(PointRun, AddsToTheCountsItIsGiven) {
  const Settings settings{.PhaseMode = 1,
                          .Modulate = 1,
                          .PskOrder = 8,
                          .RandomSymbols = 1,
                          .SoloHarmonic = 0,
                          .NoiseLevel = 40,
                          .WindowStart = 10};
  const PointRun point(settings);
  DecisionCounts twice;
  point.Count(7, twice);
  point.Count(7, twice);
  DecisionCounts once = RecordedDecisions(settings, 7);
  // Adding the counts to themselves doubles each one, which is what two calls with the same seed
  // must give.
  once.Add(once);
  EXPECT_EQ(twice, once);
}

TEST(PointRun, NoErrorWithoutNoiseOverAFullWindow) {
  for (const std::int16_t m : {2, 4, 8}) {
    for (const std::int16_t start : {1, 15, 29}) {
      for (const std::int16_t phaseMode : {0, 3}) {
        const Settings settings{.PhaseMode = phaseMode,
                                .Modulate = 1,
                                .PskOrder = m,
                                .RandomSymbols = 1,
                                .SoloHarmonic = 0,
                                .NoiseLevel = 0,
                                .WindowStart = start};
        const PointRun point(settings);
        DecisionCounts counts;
        // With all carriers sent, each cell gets one decision per run, so decided must be exactly
        // 1000 and unplaced 0; a carrier left out would show as well as a wrong decision.
        constexpr std::uint64_t Runs = 1000;
        for (std::uint64_t i = 0; i < Runs; ++i) {
          point.Count(SeedOfRun(1, i), counts);
        }
        for (std::size_t c = 0; c < counts.decided.size(); ++c) {
          for (std::size_t f = 0; f < counts.decided[c].size(); ++f) {
            ASSERT_EQ(counts.decided[c][f], Runs) << Describe(settings);
            ASSERT_EQ(counts.unplaced[c][f], 0u) << Describe(settings);
          }
        }
        ASSERT_EQ(counts.TotalErrors(), 0u) << Describe(settings);
      }
    }
  }
}

}  // namespace
}  // namespace veldran
