// The run as the programs make it, from its tables, against the formulas
// evaluated as written, value by value and bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/Trigonometry.h"
#include "run/RecordedRun.h"
#include "run/RunRecorder.h"
#include "run/SimulationRun.h"
#include "run/tests/AsWrittenRun.h"
#include "settings/SampleSettings.h"
#include "settings/Settings.h"

namespace veldran {
namespace {

std::uint64_t Bits(Real value) {
  return std::bit_cast<std::uint64_t>(value);
}

// A recorder that leaves the samples outside the window alone, as the
// statistics do.
class WindowRecorder : public RunRecorder {
 public:
  bool ReadsEverySample() const override { return false; }
};

std::vector<FrameRecord> Recorded(const Settings& settings, std::uint64_t seed, bool everySample) {
  RunRecorder all;
  WindowRecorder window;
  RunRecorder& recorder = everySample ? all : window;
  SimulateSeededRun(settings, seed, recorder);
  return recorder.Frames();
}

void ExpectSameDetection(const CarrierDetection& a, const CarrierDetection& b,
                         const std::string& where) {
  EXPECT_EQ(Bits(a.Amplitude), Bits(b.Amplitude)) << where;
  EXPECT_EQ(a.DotQ, b.DotQ) << where;
  EXPECT_EQ(a.CrossQ, b.CrossQ) << where;
  EXPECT_EQ(a.PlaneX, b.PlaneX) << where;
  EXPECT_EQ(a.PlaneY, b.PlaneY) << where;
  EXPECT_EQ(Bits(a.AlignedRe), Bits(b.AlignedRe)) << where;
  EXPECT_EQ(Bits(a.AlignedIm), Bits(b.AlignedIm)) << where;
  EXPECT_EQ(Bits(a.AlignedMag), Bits(b.AlignedMag)) << where;
  EXPECT_EQ(a.ErrorFlag, b.ErrorFlag) << where;
}

// Every value of the two runs: phases, steps, samples (all of them, or those
// of the window), spectra and detections.
void ExpectSameRun(const std::vector<FrameRecord>& a, const std::vector<FrameRecord>& b,
                   SampleRange samples) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string frame = "frame " + std::to_string(i + 1);
    for (int h = 0; h < CarrierCount; ++h) {
      EXPECT_EQ(Bits(a[i].CarrierPhase[h]), Bits(b[i].CarrierPhase[h])) << frame;
      EXPECT_EQ(Bits(a[i].SymbolStep[h]), Bits(b[i].SymbolStep[h])) << frame;
      const CarrierRecord& x = a[i].carriers[h];
      const CarrierRecord& y = b[i].carriers[h];
      const std::string where = frame + ", carrier " + std::to_string(h + 1);
      EXPECT_EQ(Bits(x.SpecRe), Bits(y.SpecRe)) << where;
      EXPECT_EQ(Bits(x.SpecIm), Bits(y.SpecIm)) << where;
      ExpectSameDetection(x.detection, y.detection, where);
    }
    for (int n = samples.first; n <= samples.last; ++n) {
      EXPECT_EQ(Bits(a[i].Samples[n - 1]), Bits(b[i].Samples[n - 1])) << frame << " sample " << n;
    }
  }
}

// Every window start, every alphabet, all carriers and a single one, random
// phases and symbols under noise: the corners where an angle table could
// differ from the angle taken as written.
TEST(RunFromTables, GivesTheBitsOfTheFormulasAsWritten) {
  for (std::int16_t start = 0; start <= 35; ++start) {
    for (const std::int16_t order : {2, 4, 8}) {
      for (const std::int16_t solo : {0, 7, 29}) {
        const Settings settings{.PhaseMode = static_cast<std::int16_t>((start + order) % 4),
                                .Modulate = 1,
                                .PskOrder = order,
                                .RandomSymbols = static_cast<std::int16_t>(start % 5 != 4),
                                .SoloHarmonic = solo,
                                .NoiseLevel = static_cast<std::int16_t>(start * 3 % 100),
                                .WindowStart = start};
        SCOPED_TRACE(testing::Message()
                     << "WindowStart " << start << ", M " << order << ", solo " << solo);
        const std::uint64_t seed = 1000u * static_cast<std::uint64_t>(start) + order + solo;
        const auto asWritten = AsWrittenRun(settings, seed);
        ExpectSameRun(Recorded(settings, seed, true), asWritten, SampleRange{});
        // Nobody watching: only the window's samples are made.
        const SampleRange window = AnalysisWindow(start);
        ExpectSameRun(Recorded(settings, seed, false), asWritten, window);
        EXPECT_EQ(DecideRun(RunTables(settings), seed), DecisionsOf(settings, asWritten));
        if (testing::Test::HasFailure()) {
          return;
        }
      }
    }
  }
}

// Without modulation the carriers keep their starting phases; random phases
// with every alphabet reach the most phases of all. Every phase a run as
// written reaches is a state of the tables, with its own cosine and sine.
TEST(RunTables, ForeseeEveryPhaseACarrierReaches) {
  for (const std::int16_t mode : {0, 1, 2, 3}) {
    for (const std::int16_t order : {2, 4, 8}) {
      const Settings settings{.PhaseMode = mode,
                              .Modulate = 1,
                              .PskOrder = order,
                              .RandomSymbols = 1,
                              .NoiseLevel = 0,
                              .WindowStart = 10};
      const RunTables tables(settings);
      const PhaseStates& states = tables.states;
      std::map<std::uint64_t, std::size_t> stateOf;
      for (std::size_t i = 0; i < states.phase.size(); ++i) {
        stateOf.emplace(Bits(states.phase[i]), i);
        const SineCosine terms = SinCos(states.phase[i]);
        ASSERT_EQ(Bits(states.cosine[i]), Bits(terms.cosine));
        ASSERT_EQ(Bits(states.sine[i]), Bits(terms.sine));
      }
      for (std::uint64_t seed = 0; seed < 200; ++seed) {
        for (const FrameRecord& frame : AsWrittenRun(settings, seed)) {
          for (const Real phase : frame.CarrierPhase) {
            ASSERT_TRUE(stateOf.contains(Bits(phase))) << "mode " << mode << ", M " << order;
          }
        }
      }
      EXPECT_GT(states.phase.size(), 0u);
      EXPECT_LT(states.phase.size(), 2000u) << "mode " << mode << ", M " << order;
    }
  }
}

// Whether two tables hold the same bytes (of a type without padding).
template <typename Table>
bool SameBytes(const Table& a, const Table& b) {
  return std::memcmp(&a, &b, sizeof(Table)) == 0;
}
template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

void ExpectSameStates(const PhaseStates& a, const PhaseStates& b) {
  EXPECT_TRUE(SameBytes(a.initialState, b.initialState));
  EXPECT_TRUE(SameBytes(a.initialStateOfDraw, b.initialStateOfDraw));
  EXPECT_TRUE(SameBytes(a.stepOfDraw, b.stepOfDraw));
  EXPECT_EQ(a.unmodulatedStep, b.unmodulatedStep);
  EXPECT_TRUE(SameBytes(a.next, b.next));
  EXPECT_TRUE(SameBytes(a.phase, b.phase));
  EXPECT_TRUE(SameBytes(a.cosine, b.cosine));
  EXPECT_TRUE(SameBytes(a.sine, b.sine));
  EXPECT_TRUE(SameBytes(a.step, b.step));
  EXPECT_TRUE(SameBytes(a.turnCosine, b.turnCosine));
  EXPECT_TRUE(SameBytes(a.turnSine, b.turnSine));
}

// Every table of the two, byte for byte.
void ExpectSameTables(const RunTables& a, const RunTables& b) {
  EXPECT_EQ(a.settings, b.settings);
  EXPECT_TRUE(SameBytes(a.clock, b.clock));
  EXPECT_TRUE(SameBytes(a.analysis.window, b.analysis.window));
  EXPECT_TRUE(SameBytes(a.analysis.cosTheta, b.analysis.cosTheta));
  EXPECT_TRUE(SameBytes(a.analysis.sinTheta, b.analysis.sinTheta));
  EXPECT_TRUE(SameBytes(a.analysis.cosCorrection, b.analysis.cosCorrection));
  EXPECT_TRUE(SameBytes(a.analysis.sinCorrection, b.analysis.sinCorrection));
  EXPECT_TRUE(SameBytes(a.window, b.window));
  EXPECT_TRUE(SameBytes(a.sending, b.sending));
  EXPECT_EQ(a.transmitting, b.transmitting);
  ExpectSameStates(a.states, b.states);
  EXPECT_TRUE(SameBytes(a.noise, b.noise));
}

// Points that share one cache, each part made by the first point that
// needed it, take the very tables each point makes alone from its own
// settings: the phase states do not depend on the noise level, the window
// start or the solo harmonic, the analysis angles on nothing but the
// window start, the clock terms on nothing.
TEST(RunTableCache, GivesEveryPointTheTablesItMakesAlone) {
  RunTableCache cache;
  for (const std::int16_t start : {0, 1, 2, 17, 29, 30, 35}) {
    for (const std::int16_t noise : {0, 20, 99}) {
      for (const std::int16_t solo : {0, 7, 29}) {
        for (std::int16_t mode = 0; mode <= 3; ++mode) {
          for (std::int16_t modulate = 0; modulate <= 1; ++modulate) {
            for (const std::int16_t order : {2, 4, 8}) {
              for (std::int16_t random = 0; random <= 1; ++random) {
                const Settings settings{.PhaseMode = mode,
                                        .Modulate = modulate,
                                        .PskOrder = order,
                                        .RandomSymbols = random,
                                        .SoloHarmonic = solo,
                                        .NoiseLevel = noise,
                                        .WindowStart = start};
                SCOPED_TRACE(testing::Message()
                             << "start " << start << ", noise " << noise << ", solo " << solo
                             << ", mode " << mode << ", modulate " << modulate << ", M " << order
                             << ", random " << random);
                ExpectSameTables(RunTables(settings, cache.For(settings)), RunTables(settings));
                if (testing::Test::HasFailure()) {
                  return;
                }
              }
            }
          }
        }
      }
    }
  }
}

// Each part is made once for all the points it serves, whichever thread
// asks first, and kept: the same object for every point that has it alike.
TEST(RunTableCache, SharesEachPartAmongThePointsThatHaveItAlike) {
  Settings base = SampleSettings();
  base.PhaseMode = 3;  // random phases: the most states
  RunTableCache cache;
  std::vector<SharedTables> asked(8);
  {
    std::vector<std::jthread> threads;
    for (SharedTables& parts : asked) {
      threads.emplace_back([&cache, &parts, &base] { parts = cache.For(base); });
    }
  }
  const SharedTables first = asked.front();
  for (const SharedTables& parts : asked) {
    EXPECT_EQ(parts.analysis, first.analysis);
    EXPECT_EQ(parts.states, first.states);
  }

  Settings otherNoise = base;
  otherNoise.NoiseLevel = 99;
  otherNoise.SoloHarmonic = 13;
  const SharedTables noisier = cache.For(otherNoise);
  EXPECT_EQ(noisier.analysis, first.analysis);
  EXPECT_EQ(noisier.states, first.states);

  Settings otherWindow = base;
  otherWindow.WindowStart = 11;
  const SharedTables later = cache.For(otherWindow);
  EXPECT_NE(later.analysis, first.analysis);
  EXPECT_EQ(later.states, first.states);

  Settings otherOrder = base;
  otherOrder.PskOrder = 8;
  const SharedTables wider = cache.For(otherOrder);
  EXPECT_EQ(wider.analysis, first.analysis);
  EXPECT_NE(wider.states, first.states);
  EXPECT_EQ(cache.For(base).states, first.states);
}

}  // namespace
}  // namespace veldran
