#include "run/RunTables.h"

#include <algorithm>
#include <map>
#include <utility>

#include "common/BitCast.h"
#include "common/DecisionSectors.h"
#include "common/NoiseScales.h"
#include "common/Random.h"
#include "common/Trigonometry.h"
#include "modem/CarrierPhases.h"
#include "receiver/CarrierDetection.h"

namespace veldran {

namespace {

ClockTerms MakeClockTerms() {
  ClockTerms frames;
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

std::uint64_t TransmittingBits(const Settings& settings) {
  std::uint64_t bits = 0;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    bits |= Transmits(settings, h) ? std::uint64_t{1} << (h - 1) : 0;
  }
  return bits;
}

std::array<Real, 16> NoiseTerms(const Settings& settings) {
  std::array<Real, 16> noise{};
  for (int r = 0; r < NoiseDrawBound; ++r) {
    noise[static_cast<std::size_t>(r)] = NoiseTerm(r, settings.NoiseLevel);
  }
  return noise;
}

// The centred draws' terms, ((v - mean) * NoiseUnit) * NoiseLevel.
std::array<Real, 16> CentredNoiseTerms(const Settings& settings) {
  std::array<Real, 16> noise{};
  for (int r = 0; r < NoiseDrawBound; ++r) {
    noise[static_cast<std::size_t>(r)] =
        (CentredNoiseValue(NoiseDrawValue(r)) * NoiseUnit) * static_cast<Real>(settings.NoiseLevel);
  }
  return noise;
}

// Hands out the draws given, carrier by carrier (then the first again): one
// modulation steps every carrier by a draw of its own.
class CarrierDraws : public RandomSource {
 public:
  explicit CarrierDraws(const std::vector<std::int16_t>& draws) : draws_(draws) {}
  std::int16_t Random(std::int16_t) override {
    const std::int16_t r = next_ < draws_.size() ? draws_[next_] : draws_.front();
    ++next_;
    return r;
  }

 private:
  const std::vector<std::int16_t>& draws_;
  std::size_t next_ = 0;
};

CarrierTables AllCarriersAt(Real phase) {
  CarrierTables carriers;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    carriers.CarrierPhase[h] = phase;
  }
  return carriers;
}

// The states as they are met, each phase numbered by its exact bits, and
// the steps likewise.
class StateNumbers {
 public:
  explicit StateNumbers(PhaseStates& states) : states_(states) {}

  std::int64_t StateOf(Real phase) {
    const auto [entry, added] = phases_.try_emplace(BitCast<std::uint64_t>(phase), Count());
    if (added) {
      states_.phase.push_back(phase);
    }
    return static_cast<std::int64_t>(entry->second);
  }
  std::int64_t StepOf(Real step) {
    const auto [entry, added] = steps_.try_emplace(BitCast<std::uint64_t>(step), steps_.size());
    states_.step.at(entry->second) = step;
    return static_cast<std::int64_t>(entry->second);
  }
  std::size_t Count() const { return states_.phase.size(); }
  Real Phase(std::size_t state) const { return states_.phase[state]; }
  std::size_t StepCount() const { return steps_.size(); }

 private:
  PhaseStates& states_;
  std::map<std::uint64_t, std::size_t> phases_;
  std::map<std::uint64_t, std::size_t> steps_;
};

// The states before frame 1: the pattern of the modes that draw nothing,
// or the phase of each of the ten draws of the random mode.
void NumberInitialPhases(const Settings& settings, StateNumbers& numbers, PhaseStates& states) {
  if (settings.PhaseMode == RandomPhaseMode) {
    for (std::int16_t r = 0; r < PhaseDrawBound; ++r) {
      CarrierTables carriers;
      const std::vector<std::int16_t> draw(CarrierCount, r);
      CarrierDraws every(draw);
      InitCarrierPhases(settings, every, carriers);
      states.initialStateOfDraw[static_cast<std::size_t>(r)] =
          numbers.StateOf(carriers.CarrierPhase[1]);
    }
    return;
  }
  CarrierTables carriers;
  const std::vector<std::int16_t> none(1, 0);
  CarrierDraws noDraws(none);
  InitCarrierPhases(settings, noDraws, carriers);
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    states.initialState[static_cast<std::size_t>(h - 1)] =
        numbers.StateOf(carriers.CarrierPhase[h]);
  }
}

// The phases of the carriers after one modulation from `phase`, carrier h
// drawing draws[h - 1], and the steps they took.
std::pair<CarrierTables, int> ModulatedFrom(Real phase, const std::vector<std::int16_t>& draws,
                                            const Settings& settings, const SymbolSteps& steps) {
  CarrierTables carriers = AllCarriersAt(phase);
  CarrierDraws given(draws);
  ModulateCarriers(settings, steps, given, carriers);
  return {std::move(carriers), static_cast<int>(std::min<std::size_t>(draws.size(), CarrierCount))};
}

// The step of every draw of Random(31), numbered; without random symbols
// every draw takes the fixed step.
void NumberSteps(const Settings& settings, const SymbolSteps& steps, StateNumbers& numbers,
                 PhaseStates& states) {
  states.unmodulatedStep = numbers.StepOf(0.0);
  const bool randomSymbols = settings.RandomSymbols == 1;
  for (std::int16_t r = 0; r < SymbolDrawBound; ++r) {
    const std::vector<std::int16_t> draw(1, randomSymbols ? r : std::int16_t{0});
    const auto [carriers, count] = ModulatedFrom(0.0, draw, settings, steps);
    states.stepOfDraw[static_cast<std::size_t>(r)] = numbers.StepOf(carriers.SymbolStep[1]);
  }
}

// One draw for each step a draw can give: the draws that step a phase to
// every state it can reach.
std::vector<std::int16_t> DrawOfEveryStep(const Settings& settings, const PhaseStates& states) {
  const std::int16_t draws = settings.RandomSymbols == 1 ? SymbolDrawBound : 1;
  std::vector<std::int64_t> stepsTaken;
  std::vector<std::int16_t> drawsTaken;
  for (std::int16_t r = 0; r < draws; ++r) {
    const std::int64_t step = states.stepOfDraw[static_cast<std::size_t>(r)];
    if (std::find(stepsTaken.begin(), stepsTaken.end(), step) == stepsTaken.end()) {
      stepsTaken.push_back(step);
      drawsTaken.push_back(r);
    }
  }
  return drawsTaken;
}

// Steps the state by every draw given, as many carriers at a time as a
// modulation has, and enters the states reached.
void StepState(std::size_t state, const std::vector<std::int16_t>& draws, const Settings& settings,
               const SymbolSteps& steps, StateNumbers& numbers, PhaseStates& states) {
  for (std::size_t first = 0; first < draws.size(); first += CarrierCount) {
    const std::size_t count = std::min<std::size_t>(CarrierCount, draws.size() - first);
    const std::vector<std::int16_t> some(
        draws.begin() + static_cast<std::ptrdiff_t>(first),
        draws.begin() + static_cast<std::ptrdiff_t>(first + count));
    const auto [carriers, stepped] = ModulatedFrom(numbers.Phase(state), some, settings, steps);
    for (int i = 0; i < stepped; ++i) {
      const std::int64_t to = numbers.StateOf(carriers.CarrierPhase[i + 1]);
      const std::int64_t step = numbers.StepOf(carriers.SymbolStep[i + 1]);
      states.next.resize(numbers.Count() * PhaseStates::StepSlots, 0);
      states.next[state * PhaseStates::StepSlots + static_cast<std::size_t>(step)] = to;
    }
  }
}

// Each frame steps every carrier once: a run reaches the states up to four
// steps from its start, and needs the steps of those met before.
void StepEveryFrame(const Settings& settings, const SymbolSteps& steps, StateNumbers& numbers,
                    PhaseStates& states) {
  const std::vector<std::int16_t> draws = DrawOfEveryStep(settings, states);
  std::size_t frontierBegin = 0;
  std::size_t frontierEnd = numbers.Count();
  for (int f = 1; f <= FrameCount && settings.Modulate == 1; ++f) {
    for (std::size_t state = frontierBegin; state < frontierEnd; ++state) {
      StepState(state, draws, settings, steps, numbers, states);
    }
    frontierBegin = frontierEnd;
    frontierEnd = numbers.Count();
  }
  // The states met last step no further.
  states.next.resize(numbers.Count() * PhaseStates::StepSlots, 0);
}

// The cosine and sine of every state's phase and every step's turn.
void TakeTerms(std::size_t stepCount, PhaseStates& states) {
  for (const Real phase : states.phase) {
    const SineCosine terms = SinCos(phase);
    states.cosine.push_back(terms.cosine);
    states.sine.push_back(terms.sine);
  }
  for (std::size_t step = 0; step < stepCount; ++step) {
    const StepTurn turn = StepTurnOf(states.step[step]);
    states.turnCosine[step] = turn.cosine;
    states.turnSine[step] = turn.sine;
  }
}

PhaseStates StatesOf(const Settings& settings) {
  PhaseStates states;
  StateNumbers numbers(states);
  const SymbolSteps steps(settings);
  NumberInitialPhases(settings, numbers, states);
  NumberSteps(settings, steps, numbers, states);
  StepEveryFrame(settings, steps, numbers, states);
  TakeTerms(numbers.StepCount(), states);
  return states;
}

// The settings the phase states are made of: all but those they do not
// depend on, which are set to 0 (the states made alone from the settings
// as given are the same, bit for bit).
Settings StatesKey(Settings settings) {
  settings.SoloHarmonic = 0;
  settings.NoiseLevel = 0;
  settings.WindowStart = 0;
  return settings;
}

std::shared_ptr<const AnalysisAngles> AnalysisOf(std::int16_t windowStart) {
  return std::make_shared<const AnalysisAngles>(windowStart, SampleStepOfTheClock());
}

}  // namespace

const ClockTerms& ClockOfEveryFrame() {
  static const ClockTerms terms = MakeClockTerms();
  return terms;
}

SharedTables RunTableCache::For(const Settings& accepted) {
  const Settings key = StatesKey(accepted);
  const std::lock_guard lock(mutex_);
  std::shared_ptr<const AnalysisAngles>& analysis = analysis_[accepted.WindowStart];
  if (!analysis) {
    analysis = AnalysisOf(accepted.WindowStart);
  }
  auto states = std::find_if(states_.begin(), states_.end(),
                             [&key](const auto& entry) { return entry.first == key; });
  if (states == states_.end()) {
    states =
        states_.emplace(states_.end(), key, std::make_shared<const PhaseStates>(StatesOf(key)));
  }
  return {analysis, states->second};
}

RunTables::RunTables(const Settings& accepted, const ModelVariant& model)
    : settings(accepted),
      variant(model),
      clock(ClockOfEveryFrame()),
      analysis(accepted.WindowStart, SampleStepOfTheClock()),
      window(AnalysisWindow(accepted.WindowStart)),
      sending(SendingCarriers(accepted)),
      transmitting(TransmittingBits(accepted)),
      states(StatesOf(accepted)),
      noise(NoiseTerms(accepted)),
      centredNoise(CentredNoiseTerms(accepted)),
      halfSpacing(HalfSpacingCosine(accepted.PskOrder)),
      roundedPointBound(RoundedPointBound(accepted.PskOrder)) {}

RunTables::RunTables(const Settings& accepted, const SharedTables& parts,
                     const ModelVariant& model)
    : settings(accepted),
      variant(model),
      clock(ClockOfEveryFrame()),
      analysis(*parts.analysis),
      window(AnalysisWindow(accepted.WindowStart)),
      sending(SendingCarriers(accepted)),
      transmitting(TransmittingBits(accepted)),
      states(*parts.states),
      noise(NoiseTerms(accepted)),
      centredNoise(CentredNoiseTerms(accepted)),
      halfSpacing(HalfSpacingCosine(accepted.PskOrder)),
      roundedPointBound(RoundedPointBound(accepted.PskOrder)) {}

}  // namespace veldran
