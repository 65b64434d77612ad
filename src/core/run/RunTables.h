#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/Real.h"
#include "common/RunConstants.h"
#include "modem/FrameSynthesis.h"
#include "receiver/HarmonicAnalysis.h"
#include "run/ModelVariant.h"
#include "settings/Settings.h"

namespace veldran {

// The carriers' phases as states. Every phase a carrier can reach in a run
// of the settings is one state, the phase after each possible step is a
// state again, and each state holds the cosine and sine of its phase, so a
// run follows its carriers by index and takes no cosine of a phase. The
// states and steps come from the transmitter's own functions (the initial
// phases, the symbol steps and their reduction), so a state holds the very
// phase the transmitter computes.
struct PhaseStates {
  // The steps a state can take: at most the eight symbols and the step 0 of
  // a carrier that is never stepped.
  static constexpr std::size_t StepSlots = 16;

  // The state of each carrier before frame 1 in the phase modes that draw
  // nothing, and in the random mode the state of each of the ten draws.
  std::array<std::int64_t, CarrierCount> initialState{};
  std::array<std::int64_t, PhaseDrawBound> initialStateOfDraw{};

  // The step of every draw of Random(31) (all the same without random
  // symbols; 32 entries, read at once), and the step every carrier keeps
  // when nothing modulates.
  std::array<std::int64_t, 32> stepOfDraw{};
  std::int64_t unmodulatedStep = 0;

  // [state * StepSlots + step]: the state after the step.
  std::vector<std::int64_t> next;
  // [state]: its phase, and the cosine and sine of it.
  std::vector<Real> phase;
  std::vector<Real> cosine;
  std::vector<Real> sine;
  // [step]: the step itself, and the turn the receiver takes back by it.
  std::array<Real, StepSlots> step{};
  std::array<Real, StepSlots> turnCosine{};
  std::array<Real, StepSlots> turnSine{};
};

// The clock's cosines and sines of the four frames: the same for every
// settings point.
using ClockTerms = std::array<FrameClockTerms, FrameCount>;

// The clock terms, made on the first call and constant from then on.
const ClockTerms& ClockOfEveryFrame();

// The parts of a point's tables that depend on few of its settings, so
// that many points can take them from one making: the analysis and
// correction angles (on the window start alone) and the carriers' phase
// states (on neither the noise level, the window start nor the solo
// harmonic).
struct SharedTables {
  std::shared_ptr<const AnalysisAngles> analysis;
  std::shared_ptr<const PhaseStates> states;
};

// The shared parts of every point met so far, each made at the first point
// that needs it and kept, read only, for as long as the cache lives: the
// points of a study, counted one after another or on many threads at once,
// take the sines and cosines of each angle once. Safe to use from many
// threads.
class RunTableCache {
 public:
  SharedTables For(const Settings& accepted);

 private:
  std::mutex mutex_;
  std::map<std::int16_t, std::shared_ptr<const AnalysisAngles>> analysis_;
  // By the settings the states depend on (StatesKey): a few at most.
  std::vector<std::pair<Settings, std::shared_ptr<const PhaseStates>>> states_;
};

// Everything of a run that depends on its settings and not on its draws: the
// cosines and sines of the clock angles of the four frames, of the analysis
// and correction angles, of the phases the carriers can reach and of the
// symbol steps, and the noise term of every draw. Made once per settings
// point and model, each value by the same function of the same argument as
// the model takes it; shared, read only, by every run of that point at
// every lane width.
struct RunTables {
  explicit RunTables(const Settings& accepted, const ModelVariant& model = {});
  // With the parts that depend on few settings copied from those given,
  // which must be the ones made for these settings: a copy takes
  // microseconds where their sines and cosines take a third of a
  // millisecond. The tables a run reads stay the point's own, in one piece.
  RunTables(const Settings& accepted, const SharedTables& parts, const ModelVariant& model = {});

  Settings settings;
  ModelVariant variant;
  ClockTerms clock;
  AnalysisAngles analysis;
  SampleRange window;    // the samples a counted run computes
  CarrierRange sending;  // the carriers summed
  // bit h - 1 for every carrier that sends: the carriers a counted run decides
  std::uint64_t transmitting = 0;
  PhaseStates states;
  // [r]: the noise term of a draw r of Random(10), as drawn and centred
  // on the draws' mean.
  std::array<Real, 16> noise{};  // 10 used, 16 read at once
  std::array<Real, 16> centredNoise{};
  // cos(pi / M), the exact half-spacing of the M phases, and the bound of
  // the exact sector for the rounded plane point (common/DecisionSectors.h).
  Real halfSpacing = 0.0;
  Real roundedPointBound = 0.0;
};

}  // namespace veldran
