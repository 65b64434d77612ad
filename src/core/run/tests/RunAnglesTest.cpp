// Every angle a run takes a sine and cosine of, at every settings point,
// against MPFR bit for bit: the angles as the functions that form them for
// the tables hand them out, the tables' values of them, and the phases and
// symbol steps that runs evaluated as written reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "common/BitCast.h"
#include "common/Random.h"
#include "common/Trigonometry.h"
#include "common/tests/MpfrReference.h"
#include "modem/CarrierPhases.h"
#include "modem/FrameSynthesis.h"
#include "receiver/HarmonicAnalysis.h"
#include "run/RunTables.h"
#include "run/tests/AsWrittenRun.h"
#include "settings/Settings.h"

namespace veldran {
namespace {

std::uint64_t Bits(Real value) {
  return BitCast<std::uint64_t>(value);
}

// MPFR's sine and cosine of each argument, worked out once; on the first
// sight of an argument Sin, Cos and SinCos are checked too.
class Reference {
 public:
  SineCosine Of(Real x) {
    const auto [entry, fresh] = known_.try_emplace(Bits(x));
    if (fresh) {
      entry->second = {mpfr_.Sin(x), mpfr_.Cos(x)};
      const SineCosine both = SinCos(x);
      EXPECT_EQ(Bits(Sin(x)), Bits(entry->second.sine)) << "sin " << x;
      EXPECT_EQ(Bits(Cos(x)), Bits(entry->second.cosine)) << "cos " << x;
      EXPECT_EQ(Bits(both.sine), Bits(entry->second.sine)) << "SinCos " << x;
      EXPECT_EQ(Bits(both.cosine), Bits(entry->second.cosine)) << "SinCos " << x;
    }
    return entry->second;
  }
  std::size_t Count() const { return known_.size(); }

 private:
  test::MpfrReference mpfr_;
  std::unordered_map<std::uint64_t, SineCosine> known_;
};

void ExpectTerms(Reference& reference, Real angle, Real cosine, Real sine,
                 const std::string& what) {
  const SineCosine expected = reference.Of(angle);
  EXPECT_EQ(Bits(cosine), Bits(expected.cosine)) << what << " cos " << angle;
  EXPECT_EQ(Bits(sine), Bits(expected.sine)) << what << " sin " << angle;
}

// The clock's angles of the four frames, formed as the frames' terms are.
void ExpectClockTerms(const RunTables& tables, Reference& reference) {
  SampleClock clock;
  StartSampleClock(clock);
  for (int f = 1; f <= FrameCount; ++f) {
    const FrameClockTerms& terms = tables.clock[static_cast<std::size_t>(f - 1)];
    ForEachClockAngle(clock, [&](int h, int n, Real kt) {
      ExpectTerms(reference, kt, terms.cosine[h - 1][n - 1], terms.sine[h - 1][n - 1], "clock");
    });
  }
}

// The analysis and correction angles of the point's window.
void ExpectAnalysisTerms(const RunTables& tables, Reference& reference) {
  SampleClock clock;
  StartSampleClock(clock);
  const AnalysisAngles& angles = tables.analysis;
  ForEachAnalysisAngle(angles.window, clock.SampleStep, [&](int h, int n, Real theta) {
    const auto i = static_cast<std::size_t>(n - angles.window.first);
    ExpectTerms(reference, theta, angles.cosTheta[i][h - 1], angles.sinTheta[i][h - 1], "analysis");
  });
  for (int h = 1; h <= CarrierCount; ++h) {
    for (std::int16_t f = 1; f <= FrameCount; ++f) {
      ExpectTerms(reference, CorrectionAngle(HarmonicOf(static_cast<std::int16_t>(h)), f),
                  angles.cosCorrection[h - 1][f - 1], angles.sinCorrection[h - 1][f - 1],
                  "correction");
    }
  }
}

// Every phase the table foresees and every symbol step's turn.
void ExpectPhaseAndStepTerms(const RunTables& tables, Reference& reference) {
  const PhaseStates& states = tables.states;
  for (std::size_t i = 0; i < states.phase.size(); ++i) {
    ExpectTerms(reference, states.phase[i], states.cosine[i], states.sine[i], "phase");
  }
  // Step 0 first, the steps of the symbols after it; the slots left over
  // hold nothing.
  for (std::size_t i = 0; i < PhaseStates::StepSlots && (i == 0 || states.step[i] != 0.0); ++i) {
    ExpectTerms(reference, states.step[i], states.turnCosine[i], states.turnSine[i], "step");
  }
}

Settings Point(std::int16_t mode, std::int16_t modulate, std::int16_t order, std::int16_t random,
               std::int16_t solo, std::int16_t start) {
  return {.PhaseMode = mode,
          .Modulate = modulate,
          .PskOrder = order,
          .RandomSymbols = random,
          .SoloHarmonic = solo,
          .NoiseLevel = 20,
          .WindowStart = start};
}

template <typename Visit>
void ForEverySettingsPoint(Visit visit) {
  for (std::int16_t mode = 0; mode <= 3; ++mode) {
    for (std::int16_t modulate = 0; modulate <= 1; ++modulate) {
      for (const std::int16_t order : {2, 4, 8}) {
        for (std::int16_t random = 0; random <= 1; ++random) {
          for (const std::int16_t solo : {0, 7, 29}) {
            for (std::int16_t start = 0; start <= 35; ++start) {
              visit(Point(mode, modulate, order, random, solo, start));
            }
          }
        }
      }
    }
  }
}

TEST(RunAngles, EveryTableTermIsTheCorrectlyRoundedValue) {
  Reference reference;
  bool clockDone = false;
  std::set<std::int16_t> windowsDone;
  ForEverySettingsPoint([&](const Settings& settings) {
    const RunTables tables(settings);
    // The clock's angles do not depend on the settings, the analysis
    // angles on the window start alone: each is checked once.
    if (!clockDone) {
      ExpectClockTerms(tables, reference);
      clockDone = true;
    }
    if (windowsDone.insert(settings.WindowStart).second) {
      ExpectAnalysisTerms(tables, reference);
    }
    ExpectPhaseAndStepTerms(tables, reference);
  });
  RecordProperty("DistinctAngles", static_cast<int>(reference.Count()));
}

// Runs evaluated as written take their sines and cosines of the phases and
// steps they reach: all of them among those the tables foresee, so checked
// above, and right themselves.
TEST(RunAngles, RunsAsWrittenReachOnlyTheAnglesTheTablesHold) {
  Reference reference;
  for (std::int16_t mode = 0; mode <= 3; ++mode) {
    for (std::int16_t modulate = 0; modulate <= 1; ++modulate) {
      for (const std::int16_t order : {2, 4, 8}) {
        for (std::int16_t random = 0; random <= 1; ++random) {
          const Settings settings = Point(mode, modulate, order, random, 0, 10);
          const RunTables tables(settings);
          const PhaseStates& states = tables.states;
          const std::set<Real> phases(states.phase.begin(), states.phase.end());
          const std::set<Real> steps(states.step.begin(), states.step.end());
          std::set<Real> reached;
          std::set<Real> taken;
          for (std::uint64_t seed = 0; seed < 40; ++seed) {
            for (const FrameRecord& frame : AsWrittenRun(settings, seed)) {
              reached.insert(frame.CarrierPhase.begin(), frame.CarrierPhase.end());
              taken.insert(frame.SymbolStep.begin(), frame.SymbolStep.end());
            }
          }
          for (const Real phase : reached) {
            EXPECT_TRUE(phases.contains(phase)) << "phase " << phase;
            reference.Of(phase);
          }
          for (const Real step : taken) {
            EXPECT_TRUE(steps.contains(step)) << "step " << step;
            reference.Of(step);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace veldran
