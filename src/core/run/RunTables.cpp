#include "run/RunTables.h"

#include "common/BitCast.h"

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
  // Every entry is compared, and the match kept without a branch: which
  // symbol was sent is a draw, and a search that stops at it would guess
  // wrong most of the time.
  const auto bits = BitCast<std::uint64_t>(symbolStep);
  std::size_t match = turns.size();
  for (std::size_t i = 0; i < turns.size(); ++i) {
    match = BitCast<std::uint64_t>(turns[i].first) == bits ? i : match;
  }
  return match < turns.size() ? turns[match].second : StepTurnOf(symbolStep);
}

}  // namespace veldran
