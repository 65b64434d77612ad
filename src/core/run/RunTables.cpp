#include "run/RunTables.h"

#include <bit>

namespace veldran {

namespace {

std::array<FrameClockTerms, FrameCount> ClockOfEveryFrame() {
  std::array<FrameClockTerms, FrameCount> frames;
  SampleClock clock;
  StartSampleClock(clock);
  for (FrameClockTerms& frame : frames) {
    AdvanceOverFrame(clock, frame);
  }
  return frames;
}

Real SampleStepOfTheClock() {
  SampleClock clock;
  StartSampleClock(clock);
  return clock.SampleStep;
}

}  // namespace

RunTables::RunTables(const Settings& accepted)
    : settings(accepted),
      clock(ClockOfEveryFrame()),
      steps(accepted),
      phases(accepted),
      analysis(accepted.WindowStart, SampleStepOfTheClock()) {
  // A carrier that is never stepped keeps the step 0.
  turns.emplace_back(0.0, StepTurnOf(0.0));
  for (const Real step : PossibleSymbolSteps(accepted)) {
    turns.emplace_back(step, StepTurnOf(step));
  }
}

StepTurn RunTables::TurnOf(Real symbolStep) const {
  const auto bits = std::bit_cast<std::uint64_t>(symbolStep);
  for (const auto& [step, turn] : turns) {
    if (std::bit_cast<std::uint64_t>(step) == bits) {
      return turn;
    }
  }
  return StepTurnOf(symbolStep);
}

}  // namespace veldran
