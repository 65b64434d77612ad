#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/Real.h"
#include "common/RunConstants.h"
#include "modem/FrameSynthesis.h"
#include "run/RunTables.h"

namespace veldran {

// A point's tables as runs in lanes read them. The clock terms and the
// analysis angles are the run's own tables, read in place. The carriers'
// phases become states: every phase a carrier can reach in a run is one
// state, the phase after each possible step is a state again, and each
// state holds the cosine and sine a run looks up for its phase, so a lane
// follows its carriers by index. Every value here comes from the scalar
// run's own functions and tables (the initial phases, the symbol steps and
// their reduction, the phase lookup, the turn of each step, the noise
// terms), so a lane reads the bits the scalar run computes.
struct LaneTables {
  explicit LaneTables(const RunTables& tables);

  // The steps a state can take: at most the eight symbols and the step 0 of
  // a carrier that is never stepped.
  static constexpr std::size_t StepSlots = 16;

  const RunTables& run;
  Settings settings;
  SampleRange window;              // the samples a counted run computes
  std::uint64_t transmitting = 0;  // bit h - 1 for every carrier that sends

  // The state of each carrier before frame 1 in phase modes 0 to 2, and in
  // mode 3 the state of each of the ten draws.
  std::array<std::int64_t, CarrierCount> initialState{};
  std::array<std::int64_t, 10> initialStateOfDraw{};

  // The step of every draw of Random(31) (all the same without random
  // symbols), and the step every carrier keeps when nothing modulates.
  std::array<std::int64_t, 32> stepOfDraw{};
  std::int64_t unmodulatedStep = 0;

  // [state * StepSlots + step]: the state after the step.
  std::vector<std::int64_t> next;
  // [state]: cos and sin of its phase, as the run looks them up.
  std::vector<Real> cosine;
  std::vector<Real> sine;
  // [step]: the turn the receiver takes back.
  std::array<Real, StepSlots> turnCosine{};
  std::array<Real, StepSlots> turnSine{};

  // [r]: the noise term of a draw r of Random(10).
  std::array<Real, 16> noise{};  // 10 used, 16 read at once
};

}  // namespace veldran
