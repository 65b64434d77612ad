// The grid of points, the shards' shares and the stop rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <vector>

#include "run/RecordedRun.h"
#include "statistics/RunSeed.h"
#include "study/PointTally.h"
#include "study/Study.h"
#include "study/StudyResult.h"
#include "study/tests/SmallStudy.h"

namespace veldran {
namespace {

TEST(Study, TheFirstSweepVariesFastest) {
  Study study = SmallStudy();
  study.sweeps = {SweepOf("NoiseLevel", {0, 30, 60}), SweepOf("PskOrder", {2, 8})};
  ASSERT_EQ(study.PointCount(), 6u);
  const std::pair<int, int> expected[] = {{0, 2}, {30, 2}, {60, 2}, {0, 8}, {30, 8}, {60, 8}};
  for (std::size_t p = 0; p < 6; ++p) {
    const Settings settings = study.PointSettings(p);
    EXPECT_EQ(settings.NoiseLevel, expected[p].first) << p;
    EXPECT_EQ(settings.PskOrder, expected[p].second) << p;
    EXPECT_EQ(settings.WindowStart, 10) << p;
  }
}

TEST(Study, BlocksCoverTheRunsWithAShorterLastOne) {
  Study study = SmallStudy();
  EXPECT_EQ(study.BlockCount(), 3u);
  EXPECT_EQ(study.RunsInBlock(0), 1024u);
  EXPECT_EQ(study.RunsInBlock(2), 3000u - 2048u);
  study.runs = 2048;
  EXPECT_EQ(study.BlockCount(), 2u);
  EXPECT_EQ(study.RunsInBlock(1), 1024u);
}

TEST(Shard, TheSharesOfAllShardsTakeEveryBlockOnce) {
  for (std::uint64_t count = 1; count <= 5; ++count) {
    for (std::uint64_t blocks = 0; blocks <= 12; ++blocks) {
      std::multiset<std::uint64_t> taken;
      for (std::uint64_t index = 1; index <= count; ++index) {
        const Shard shard{index, count};
        std::uint64_t owned = 0;
        for (std::uint64_t block = 0; block < blocks; ++block) {
          if (shard.Owns(block)) {
            taken.insert(block);
            ++owned;
          }
        }
        EXPECT_EQ(shard.BlocksOf(blocks), owned) << index << "/" << count << " of " << blocks;
      }
      EXPECT_EQ(taken.size(), blocks);
      EXPECT_EQ(std::set<std::uint64_t>(taken.begin(), taken.end()).size(), blocks);
    }
  }
}

// A block with this many error marks and nothing else.
BlockCount BlockWithErrors(std::uint64_t block, std::uint64_t errors) {
  BlockCount count;
  count.block = block;
  count.runs = BlockRuns;
  count.counts.errors[0][0] = errors;
  count.counts.decided[0][0] = errors;
  count.errorRuns.push_back({block * BlockRuns, errors});
  return count;
}

TEST(PointTally, StopsAfterTheFirstBlockThatReachesTheMinimum) {
  Study study = SmallStudy();
  study.runs = 10 * BlockRuns;
  study.minErrors = 5;
  const std::uint64_t errors[] = {2, 2, 1, 3, 9};
  PointTally tally(study, Shard{}, false);
  for (std::uint64_t block = 0; !tally.Finished(); ++block) {
    tally.Fold(BlockWithErrors(block, errors[block]));
  }
  EXPECT_EQ(tally.BlocksFolded(), 3u);
  EXPECT_EQ(tally.Errors(), 5u);
  EXPECT_EQ(tally.State(), PointState::MinErrorsReached);
  EXPECT_EQ(tally.FirstErrorRuns().size(), 3u);

  // Each shard, seeing its own blocks only, stops no earlier than the whole.
  for (std::uint64_t index = 1; index <= 2; ++index) {
    PointTally share(study, Shard{index, 2}, true);
    while (!share.Finished()) {
      share.Fold(BlockWithErrors(share.NextBlock(), errors[share.NextBlock()]));
    }
    EXPECT_GE(share.Blocks().back().block, 2u) << index;
  }
}

TEST(PointTally, TakesBlocksInOrderOnly) {
  PointTally tally(SmallStudy(), Shard{}, false);
  EXPECT_THROW(tally.Fold(BlockWithErrors(1, 0)), std::logic_error);
  EXPECT_EQ(tally.State(), PointState::NotRun);
}

TEST(PointTally, KeepsTheFirstTenErrorRunsInRunOrder) {
  Study study = SmallStudy();
  study.runs = 4 * BlockRuns;
  study.minErrors = 0;
  PointTally tally(study, Shard{}, false);
  for (std::uint64_t block = 0; block < 4; ++block) {
    BlockCount count = BlockWithErrors(block, 4);
    count.errorRuns.clear();
    for (std::uint64_t r = 0; r < 4; ++r) {
      count.errorRuns.push_back({block * BlockRuns + 100 * r, 1});
    }
    tally.Fold(count);
  }
  std::vector<std::uint64_t> runs;
  for (const ErrorRun& run : tally.FirstErrorRuns()) {
    runs.push_back(run.run);
  }
  EXPECT_THAT(runs, ::testing::ElementsAre(0, 100, 200, 300, 1024, 1124, 1224, 1324, 2048, 2148));
  EXPECT_EQ(tally.State(), PointState::AllRuns);
}

// A shard keeps its blocks for merging in 16-bit counts; a block whose
// counts do not fit (as a file can claim) is kept whole. Either way each
// comes back as it was folded.
TEST(PointTally, KeepsEveryBlockAsItWasFolded) {
  Study study = SmallStudy();
  study.runs = 3 * BlockRuns;
  study.minErrors = 0;
  std::vector<BlockCount> folded;
  for (std::uint64_t block = 0; block < 3; ++block) {
    BlockCount count = BlockWithErrors(block, 3 + block);
    count.counts.unplaced[11][2] = 1024;
    count.errorRuns.push_back({block * BlockRuns + 1023, 36});
    count.errorSquares = 1024 * 36 * 36;
    folded.push_back(count);
  }
  folded[1].counts.decided[5][1] = 70000;
  folded[2].errorSquares = std::uint64_t{1} << 33;
  PointTally tally(study, Shard{}, true);
  for (const BlockCount& block : folded) {
    tally.Fold(block);
  }
  EXPECT_EQ(tally.Blocks(), folded);
}

// The error marks of one run, read from the run recorded whole: the error
// flags of frames 2 to 4.
std::uint64_t RecordedMarks(const Settings& settings, std::uint64_t seed) {
  const RecordedRun run = RecordSeededRun(settings, seed);
  std::uint64_t marks = 0;
  for (const FrameRecord& frame : run.recorder.Frames()) {
    for (const CarrierRecord& carrier : frame.carriers) {
      marks += frame.frame >= FirstDecidedFrame && carrier.detection.ErrorFlag ? 1 : 0;
    }
  }
  return marks;
}

PointTally TallyOf(const Study& study, const Settings& settings, Shard share) {
  const PointRun point(settings);
  PointTally tally(study, share, false);
  while (!tally.Finished()) {
    tally.Fold(CountBlock(point, study, tally.NextBlock()));
  }
  return tally;
}

// The sum of squares and the design effect of a point, against the runs
// recorded one by one and a textbook variance of their marks; the shards'
// sums add up to the whole's.
TEST(DesignEffectOfAPoint, IsThatOfItsRecordedRuns) {
  Study study = SmallStudy();
  study.runs = 2 * BlockRuns + 100;
  study.minErrors = 0;
  // Eight phases at noise level 30: many marks a run, in bunches.
  Settings settings = study.base;
  settings.PskOrder = 8;
  settings.NoiseLevel = 30;
  std::vector<double> marks;
  std::uint64_t squares = 0;
  for (std::uint64_t run = 0; run < study.runs; ++run) {
    const std::uint64_t e = RecordedMarks(settings, SeedOfRun(study.seed, run));
    marks.push_back(static_cast<double>(e));
    squares += e * e;
  }
  const PointTally whole = TallyOf(study, settings, Shard{});
  EXPECT_EQ(whole.ErrorSquares(), squares);
  EXPECT_EQ(whole.Errors(), std::accumulate(marks.begin(), marks.end(), 0.0));

  const double runs = static_cast<double>(marks.size());
  const double mean = std::accumulate(marks.begin(), marks.end(), 0.0) / runs;
  const double variance =
      std::transform_reduce(marks.begin(), marks.end(), 0.0, std::plus<>(),
                            [mean](double e) { return (e - mean) * (e - mean); }) /
      (runs - 1.0);
  const ClusterCounts clusters = ClusterCountsOf(whole);
  const double decisionsPerRun = static_cast<double>(clusters.decided) / runs;
  const double p = mean / decisionsPerRun;
  const double expected = variance / (decisionsPerRun * p * (1.0 - p));
  ASSERT_TRUE(DesignEffect(clusters));
  EXPECT_NEAR(*DesignEffect(clusters), expected, 1e-12 * expected);
  // The decisions of a run share its noise: their marks come in bunches.
  EXPECT_GT(expected, 1.0);

  std::uint64_t shardSquares = 0;
  for (std::uint64_t index = 1; index <= 3; ++index) {
    shardSquares += TallyOf(study, settings, Shard{index, 3}).ErrorSquares();
  }
  EXPECT_EQ(shardSquares, squares);
}

}  // namespace
}  // namespace veldran
