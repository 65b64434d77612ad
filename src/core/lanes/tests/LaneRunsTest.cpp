#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/DrawBounds.h"
#include "common/Random.h"
#include "common/RangeViolation.h"
#include "lanes/LaneRuns.h"
#include "lanes/LaneWidth.h"
#include "run/RunTables.h"
#include "run/SimulationRun.h"
#include "run/tests/AsWrittenRun.h"

namespace veldran {
namespace {

std::string Describe(const Settings& s) {
  return "PhaseMode " + std::to_string(s.PhaseMode) + ", Modulate " + std::to_string(s.Modulate) +
         ", PskOrder " + std::to_string(s.PskOrder) + ", RandomSymbols " +
         std::to_string(s.RandomSymbols) + ", SoloHarmonic " + std::to_string(s.SoloHarmonic) +
         ", NoiseLevel " + std::to_string(s.NoiseLevel) + ", WindowStart " +
         std::to_string(s.WindowStart);
}

// Every window start, every M, all carriers and each harmonic alone in turn,
// every phase mode, four noise levels and every way of modulating.
std::vector<Settings> CornerSettings() {
  std::vector<Settings> points;
  int solo = 0;
  for (std::int16_t start = 0; start <= 35; ++start) {
    for (const std::int16_t m : {2, 4, 8}) {
      for (const bool alone : {false, true}) {
        for (std::int16_t mode = 0; mode <= 3; ++mode) {
          for (const std::int16_t noise : {0, 1, 50, 99}) {
            for (const auto& [modulate, random] : {std::pair{1, 1}, {1, 0}, {0, 0}, {0, 1}}) {
              const auto harmonic = static_cast<std::int16_t>(FirstHarmonic + 2 * (solo++ % 12));
              points.push_back({.PhaseMode = mode,
                                .Modulate = static_cast<std::int16_t>(modulate),
                                .PskOrder = m,
                                .RandomSymbols = static_cast<std::int16_t>(random),
                                .SoloHarmonic = alone ? harmonic : std::int16_t{0},
                                .NoiseLevel = noise,
                                .WindowStart = start});
            }
          }
        }
      }
    }
  }
  return points;
}

std::vector<std::uint64_t> SeedsFrom(std::uint64_t start, std::size_t count) {
  SplitMix64 generator(start);
  std::vector<std::uint64_t> seeds(count);
  for (std::uint64_t& seed : seeds) {
    seed = generator.Next();
  }
  return seeds;
}

std::string Mismatch(const Settings& settings, std::uint64_t seed, const RunDecisions& lanes,
                     const RunDecisions& alone) {
  return Describe(settings) + ", seed " + std::to_string(seed) + ": lanes placed " +
         std::to_string(lanes.placed) + " wrong " + std::to_string(lanes.wrong) +
         ", alone placed " + std::to_string(alone.placed) + " wrong " + std::to_string(alone.wrong);
}

// A width in one build: the processor's (skipped where the processor lacks
// it) or the portable one, which runs everywhere.
struct Lanes {
  LaneWidth width;
  LaneBuild build;
};

std::string NameOf(const Lanes& lanes) {
  return (lanes.build == LaneBuild::Portable ? "Portable" : "Processor") +
         std::string(NameOf(lanes.width));
}

class LanesOfWidth : public testing::TestWithParam<Lanes> {
 protected:
  void SetUp() override {
    if (GetParam().build == LaneBuild::ForProcessor && !ProcessorRuns(GetParam().width)) {
      GTEST_SKIP() << "this processor has no lanes of width " << veldran::NameOf(GetParam().width)
                   << " (its widest: " << veldran::NameOf(WidestLanes())
                   << "); the portable build of the width runs here";
    }
  }

  static std::vector<RunDecisions> Decided(const RunTables& tables,
                                           std::span<const std::uint64_t> seeds) {
    std::vector<RunDecisions> decided(seeds.size());
    DecideRuns(tables, GetParam().width, seeds, decided, GetParam().build);
    return decided;
  }

  // Every lane's decisions against its run alone and, for the first
  // `written` seeds, against the run as written.
  static void ExpectEveryRunAsAlone(const Settings& settings,
                                    const std::vector<std::uint64_t>& seeds, int& mismatches,
                                    std::size_t written = 0) {
    const RunTables tables(settings);
    const std::vector<RunDecisions> decided = Decided(tables, seeds);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      const RunDecisions alone = DecideRun(tables, seeds[i]);
      if (decided[i] != alone && ++mismatches <= 5) {
        ADD_FAILURE() << Mismatch(settings, seeds[i], decided[i], alone);
      }
      if (i >= written) {
        continue;
      }
      const RunDecisions asWritten = DecisionsOf(settings, AsWrittenRun(settings, seeds[i]));
      if (decided[i] != asWritten && ++mismatches <= 5) {
        ADD_FAILURE() << "as written: " << Mismatch(settings, seeds[i], decided[i], asWritten);
      }
    }
  }
};

// 11 runs a point: a full batch of every width or more, and a short one.
TEST_P(LanesOfWidth, DecideEveryRunAsItsRunAloneAtEveryCornerSetting) {
  int mismatches = 0;
  std::uint64_t start = 1;
  for (const Settings& settings : CornerSettings()) {
    ExpectEveryRunAsAlone(settings, SeedsFrom(start++, 11), mismatches);
  }
  EXPECT_EQ(mismatches, 0);
}

// The run alone, which every lane of every width equals, against the run
// as written: the first two runs of every corner setting.
TEST(RunAlone, DecidesAsWrittenAtEveryCornerSetting) {
  int mismatches = 0;
  std::uint64_t start = 1;
  for (const Settings& settings : CornerSettings()) {
    const RunTables tables(settings);
    for (const std::uint64_t seed : SeedsFrom(start++, 2)) {
      const RunDecisions alone = DecideRun(tables, seed);
      const RunDecisions asWritten = DecisionsOf(settings, AsWrittenRun(settings, seed));
      if (alone != asWritten && ++mismatches <= 5) {
        ADD_FAILURE() << Mismatch(settings, seed, alone, asWritten);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The seed whose generator gives `word` at its draw number `draw` (from 1):
// the generator's state before that draw is the seed plus draw times its
// step, and the output mixer is undone step by step.
std::uint64_t SeedGiving(std::uint64_t word, std::uint64_t draw) {
  return StateMixedInto(word) - draw * GoldenGamma;
}

// Random initial phases and symbols on all carriers, window from sample 10.
Settings RandomPhasesAndSymbols(std::int16_t pskOrder, std::int16_t noise) {
  return {.PhaseMode = 3,
          .Modulate = 1,
          .PskOrder = pskOrder,
          .RandomSymbols = 1,
          .SoloHarmonic = 0,
          .NoiseLevel = noise,
          .WindowStart = 10};
}

struct RejectedDraw {
  const char* what;
  std::uint64_t draw;  // from 1, in the run's order
  std::uint64_t word;  // below 2^64 mod n
};

// Phase mode 3 with random symbols and noise: draws 1 ... 12 are the
// phases, then each frame draws 12 symbols and 70 noise values. Window
// start 10: samples 10 ... 51 are computed.
TEST_P(LanesOfWidth, ARejectedDrawInOneLaneLeavesTheOtherLanesInStep) {
  const Settings settings = RandomPhasesAndSymbols(8, 50);
  const RejectedDraw cases[] = {
      {"the first phase", 1, 0},
      {"the last phase", 12, 5},
      {"a symbol of frame 1", 12 + 4, 15},
      {"a symbol of frame 4", 12 + 3 * 82 + 12, 9},
      {"a noise draw inside the window", 12 + 82 + 12 + 20, 2},
      {"a noise draw outside the window", 12 + 2 * 82 + 12 + 3, 5},
  };
  const auto lanes = static_cast<std::size_t>(GetParam().width);
  int mismatches = 0;
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(cases[c].what);
    const std::uint64_t seed = SeedGiving(cases[c].word, cases[c].draw);
    SplitMix64 generator(seed);
    for (std::uint64_t d = 1; d < cases[c].draw; ++d) {
      generator.Next();
    }
    ASSERT_EQ(generator.Next(), cases[c].word);
    std::vector<std::uint64_t> seeds = SeedsFrom(100 + c, 2 * lanes);
    seeds[(c + 1) % lanes] = seed;  // one lane of the first batch
    ExpectEveryRunAsAlone(settings, seeds, mismatches, seeds.size());
  }
  EXPECT_EQ(mismatches, 0);
}

// The clock's terms scaled up until the plane coordinates outgrow 16 bits
// in some runs and not in others (times 34 run 20 of these seeds breaks
// first, times 35 run 11), or the values outgrow 32 bits or become
// infinite, where the rounding's check fails: each lane's checks are the
// run's checks, and the run that breaks one first, in seed order, reports
// it as it would alone.
TEST_P(LanesOfWidth, ReportTheCheckTheFirstRunToBreakOneBreaks) {
  const Settings settings = RandomPhasesAndSymbols(4, 99);
  const std::vector<std::uint64_t> seeds = SeedsFrom(42, 64);
  for (const Real scale : {34.0, 35.0, 1.0e6, 1.0e300}) {
    SCOPED_TRACE(testing::Message() << "clock terms times " << scale);
    RunTables tables(settings);
    for (FrameClockTerms& frame : tables.clock) {
      for (auto& carrier : frame.cosine) {
        for (Real& term : carrier) {
          term *= scale;
        }
      }
    }
    // The runs alone, up to the first that breaks a check.
    std::vector<RunDecisions> alone;
    std::optional<RangeViolation> first;
    for (const std::uint64_t seed : seeds) {
      try {
        alone.push_back(DecideRun(tables, seed));
      } catch (const RangeViolation& violation) {
        first = violation;
        break;
      }
    }
    ASSERT_TRUE(first.has_value()) << "no run breaks a check";
    try {
      Decided(tables, seeds);
      ADD_FAILURE() << "the lanes broke no check";
    } catch (const RangeViolation& violation) {
      EXPECT_EQ(RunTimeErrorReport(violation), RunTimeErrorReport(*first));
    }
    // The runs before it are decided as alone.
    EXPECT_EQ(Decided(tables, std::span(seeds).first(alone.size())), alone);
  }
}

INSTANTIATE_TEST_SUITE_P(, LanesOfWidth,
                         testing::Values(Lanes{LaneWidth::Two, LaneBuild::ForProcessor},
                                         Lanes{LaneWidth::Four, LaneBuild::ForProcessor},
                                         Lanes{LaneWidth::Eight, LaneBuild::ForProcessor},
                                         Lanes{LaneWidth::Two, LaneBuild::Portable},
                                         Lanes{LaneWidth::Four, LaneBuild::Portable},
                                         Lanes{LaneWidth::Eight, LaneBuild::Portable}),
                         [](const testing::TestParamInfo<Lanes>& info) {
                           return NameOf(info.param);
                         });

TEST(LaneWidth, ReadsItsNamesBack) {
  for (const LaneWidth width :
       {LaneWidth::Scalar, LaneWidth::Two, LaneWidth::Four, LaneWidth::Eight}) {
    EXPECT_EQ(ParseLaneWidth(NameOf(width)), width);
  }
  for (const char* text : {"", "1", "16", "Scalar", "8 ", "two"}) {
    EXPECT_EQ(ParseLaneWidth(text), std::nullopt) << text;
  }
  EXPECT_TRUE(ProcessorRuns(LaneWidth::Scalar));
  EXPECT_TRUE(ProcessorRuns(LaneWidth::Two));
}

}  // namespace
}  // namespace veldran
