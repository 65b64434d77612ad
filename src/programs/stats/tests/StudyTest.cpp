// The grid of points, the shards' shares, the stop rule, and the merge's
// refusals, on the library without a process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "stats/ResultJson.h"
#include "stats/ShardMerge.h"
#include "stats/Study.h"
#include "stats/StudyScheduler.h"

namespace veldran {
namespace {

using ::testing::HasSubstr;

// std::get throws if the text was refused, so a mistyped sweep fails the test at once.
Sweep SweepOf(const std::string& text) {
  return std::get<Sweep>(ParseSweep(text));
}

// Four points of 3000 runs. The sweeps replace the base's NoiseLevel and PskOrder, while
// WindowStart keeps its 10. The messages expected from the merge quote the seed, runs, minimum and
// sweeps set here, so a change must be made there too.
Study SmallStudy() {
  Study study;
  study.base = {.PhaseMode = 1,
                .Modulate = 1,
                .PskOrder = 4,
                .RandomSymbols = 1,
                .SoloHarmonic = 0,
                .NoiseLevel = 20,
                .WindowStart = 10};
  study.sweeps = {SweepOf("NoiseLevel=0,30"), SweepOf("PskOrder=2,8")};
  study.runs = 3000;
  study.minErrors = 40;
  study.seed = 3;
  return study;
}

TEST(Study, TheFirstSweepVariesFastest) {
  Study study = SmallStudy();
  study.sweeps = {SweepOf("NoiseLevel=0,30,60"), SweepOf("PskOrder=2,8")};
  ASSERT_EQ(study.PointCount(), 6u);
  // With three noise levels, point 4 has noise index 4 % 3 = 1 and order index 4 / 3 = 1, which
  // gives 30 and 8.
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
  // 3000 runs split into 1024, 1024 and 952. The exact multiple 2048 further down must give two
  // full blocks and no empty third.
  EXPECT_EQ(study.RunsInBlock(0), 1024u);
  EXPECT_EQ(study.RunsInBlock(2), 3000u - 2048u);
  study.runs = 2048;
  EXPECT_EQ(study.BlockCount(), 2u);
  EXPECT_EQ(study.RunsInBlock(1), 1024u);
}

TEST(Shard, TheSharesOfAllShardsTakeEveryBlockOnce) {
  for (std::uint64_t count = 1; count <= 5; ++count) {
    for (std::uint64_t blocks = 0; blocks <= 12; ++blocks) {
      // A multiset keeps duplicates. Its size equal to the number of blocks, together with as many
      // distinct values, proves that no block is missed or taken twice. The loops include zero
      // blocks and more shards than blocks.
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

// The index starts at 1 and may not exceed the count. A refusal comes back as the string
// alternative of the result, not as an exception.
TEST(Shard, IsReadAsIOfN) {
  EXPECT_EQ(std::get<Shard>(ParseShard("1/1")), (Shard{1, 1}));
  EXPECT_EQ(std::get<Shard>(ParseShard("3/16")), (Shard{3, 16}));
  for (const char* refused : {"0/3", "4/3", "1/0", "1", "/3", "1/", "-1/3", "1/3x", "a/b", ""}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(ParseShard(refused))) << refused;
  }
}

// A block with this many error marks and nothing else.
BlockCount BlockWithErrors(std::uint64_t block, std::uint64_t errors) {
  BlockCount count;
  count.block = block;
  count.runs = BlockRuns;
  count.counts.errors[0][0] = errors;
  // The same entry of decided is raised with errors, so the block does not claim more errors than
  // decisions.
  count.counts.decided[0][0] = errors;
  // All the marks go to the first run of the block, run 2048 for block 2.
  count.errorRuns.push_back({block * BlockRuns, errors});
  return count;
}

TEST(PointTally, StopsAfterTheFirstBlockThatReachesTheMinimum) {
  Study study = SmallStudy();
  study.runs = 10 * BlockRuns;
  study.minErrors = 5;
  // The sums are 2, 4, 5, so block 2 reaches the minimum of 5 exactly and must be the last one
  // folded; the 3 and the 9 are not used by the whole study.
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
      // A shard's tally names the next block it owns, which skips those of the other shard. With
      // alternating blocks the first shard adds 2, 1, 9 and stops at block 4, the second adds 2, 3
      // and stops at block 3. The array ends at block 4, so both must finish by then.
      share.Fold(BlockWithErrors(share.NextBlock(), errors[share.NextBlock()]));
    }
    EXPECT_GE(share.Blocks().back().block, 2u) << index;
  }
}

TEST(PointTally, TakesBlocksInOrderOnly) {
  PointTally tally(SmallStudy(), Shard{}, false);
  // Block 0 is due first. The refused block must leave no trace, so the state is still NotRun.
  EXPECT_THROW(tally.Fold(BlockWithErrors(1, 0)), std::logic_error);
  EXPECT_EQ(tally.State(), PointState::NotRun);
}

TEST(PointTally, KeepsTheFirstTenErrorRunsInRunOrder) {
  Study study = SmallStudy();
  study.runs = 4 * BlockRuns;
  // A minimum of 0 turns the stop rule off, so all four blocks are folded.
  study.minErrors = 0;
  PointTally tally(study, Shard{}, false);
  for (std::uint64_t block = 0; block < 4; ++block) {
    BlockCount count = BlockWithErrors(block, 4);
    // The single error run from the helper is replaced by four with one mark each, which keeps the
    // block's total at 4. Sixteen such runs are offered and ten kept: four, four, and the first
    // two of block 2.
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

// Shards of the small study as the program writes them.
class Merge : public ::testing::Test {
 protected:
  static std::string Part(const Study& study, Shard shard) {
    StudyListener quiet;
    // The flag asks RunStudy to stop when it is true, whatever its name suggests; false lets the
    // shard run to its end.
    const std::atomic<bool> running{false};
    return ShardJson(RunStudy(study, shard, 2, running, quiet).result, Version);
  }

  static std::string Refusal(const std::vector<ShardFile>& files) {
    auto merged = MergeShards(files, Version);
    // Success is turned into the word "merged", so the table of refusals can hold an accepted case
    // too.
    return std::holds_alternative<std::string>(merged) ? std::get<std::string>(merged) : "merged";
  }

  static constexpr const char* Version = "9.9.9";
  // Members are initialised in the order they are declared, so study_ must stay above the two
  // parts that are computed from it.
  const Study study_ = SmallStudy();
  const ShardFile first_{"a.json", Part(study_, {1, 2})};
  const ShardFile second_{"b.json", Part(study_, {2, 2})};
};

TEST_F(Merge, OfTheShardsIsTheWholeStudy) {
  StudyListener quiet;
  const std::atomic<bool> running{false};
  const StudyRun whole = RunStudy(study_, Shard{}, 3, running, quiet);
  // The parts come in reverse order, and the whole study ran on three threads where they used two;
  // the text must still be equal.
  auto merged = MergeShards({second_, first_}, Version);
  ASSERT_TRUE(std::holds_alternative<StudyResult>(merged)) << std::get<std::string>(merged);
  EXPECT_EQ(ResultJson(std::get<StudyResult>(merged), Version), ResultJson(whole.result, Version));
}

TEST_F(Merge, RefusesPartsThatDoNotBelongTogetherNamingThePart) {
  // Changes a copy of the study and computes its second shard, so each part differs from a.json in
  // just the one setting named in the message.
  const auto other = [this](auto change) {
    Study changed = study_;
    change(changed);
    return ShardFile{"c.json", Part(changed, {2, 2})};
  };
  const struct {
    std::vector<ShardFile> files;
    std::string message;
  } cases[] = {
      {{first_, other([](Study& s) { s.seed = 4; })}, "c.json: its seed 4, not 3 as in a.json"},
      {{first_, other([](Study& s) { s.runs = 4000; })}, "c.json: its runs 4000, not 3000"},
      {{first_, other([](Study& s) { s.minErrors = 0; })}, "c.json: its min-errors 0, not 40"},
      {{first_, other([](Study& s) { s.sweeps[1] = SweepOf("PskOrder=2,4"); })},
       "c.json: its sweep NoiseLevel=0,30 PskOrder=2,4, not NoiseLevel=0,30 PskOrder=2,8"},
      {{first_, other([](Study& s) { s.base.WindowStart = 11; })},
       "c.json: its base point PhaseMode=1 Modulate=1 PskOrder=4 RandomSymbols=1 SoloHarmonic=0 "
       "NoiseLevel=20 WindowStart=11, not"},
      {{first_, {"c.json", Part(study_, {2, 3})}},
       "c.json: it is a shard of 3, not of 2 as a.json"},
      {{first_, first_}, "a.json: shard 1/2 is given twice (also a.json)"},
      {{first_}, "shard 2/2 is missing"},
      {{first_, {"c.json", ResultJson(StudyResult{study_, {}, {}}, Version)}},
       "c.json: not a shard's result of veldran-stats"},
      {{first_, {"c.json", "{\"program\": "}}, "c.json: not JSON"},
      {{{"c.json", Part(study_, {2, 2})}, first_}, "merged"},
  };
  for (const auto& refused : cases) {
    EXPECT_THAT(Refusal(refused.files), HasSubstr(refused.message));
  }
  // A part of another version of the program.
  std::string older = first_.text;
  // The 5 is the length of Version and must follow it if that changes.
  older.replace(older.find(Version), 5, "1.0.0");
  EXPECT_THAT(Refusal({{"old.json", older}, second_}),
              HasSubstr("old.json: written by veldran-stats 1.0.0, not 9.9.9"));
}

TEST_F(Merge, OfAShardInterruptedBeforeItsFirstBlockIsPartial) {
  StudyListener quiet;
  // The flag is set before the start, so this shard ends without a single block.
  const std::atomic<bool> stopped{true};
  const ShardFile interrupted{
      "b.json", ShardJson(RunStudy(study_, {2, 2}, 2, stopped, quiet).result, Version)};
  auto merged = MergeShards({first_, interrupted}, Version);
  ASSERT_TRUE(std::holds_alternative<StudyResult>(merged)) << std::get<std::string>(merged);
  const StudyResult& result = std::get<StudyResult>(merged);
  EXPECT_TRUE(result.Partial());
  // Block 0 of every point is the first shard's, block 1 the missing one.
  for (const PointResult& point : result.points) {
    // Blocks are folded in order only, so the gap at block 1 ends each tally after block 0, even
    // where the first shard has counted a later block.
    EXPECT_EQ(point.tally.BlocksFolded(), 1u);
  }
}

TEST_F(Merge, RefusesAPartWithImpossibleCounts) {
  std::string forged = second_.text;
  const std::size_t decided = forged.find("\"decided\":[[");
  ASSERT_NE(decided, std::string::npos);
  // The 12 characters replaced are the key and its brackets, so a 9 lands in front of the first
  // number: 512 would become 9512. The text is still valid JSON, which leaves the refusal to the
  // check of the counts and not to the parser.
  forged.replace(decided, 12, "\"decided\":[[9");
  EXPECT_THAT(Refusal({first_, {"forged.json", forged}}),
              HasSubstr("forged.json: block 1 has impossible counts"));
}

}  // namespace
}  // namespace veldran
