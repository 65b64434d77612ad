#include "lanes/LaneTables.h"

#include <algorithm>
#include <array>
#include <map>

#include "common/BitCast.h"
#include "modem/CarrierPhases.h"
#include "receiver/HarmonicAnalysis.h"

namespace veldran {

namespace {

// Every draw gives the same value.
class SameDraw : public RandomSource {
 public:
  explicit SameDraw(std::int16_t r) : r_(r) {}
  std::int16_t Random(std::int16_t) override { return r_; }

 private:
  std::int16_t r_;
};

// The draws given, carrier by carrier, then the first again.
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

// The phases met so far, numbered in the order they were met.
class PhaseStates {
 public:
  std::int64_t StateOf(Real phase) {
    const auto [entry, added] = index_.try_emplace(BitCast<std::uint64_t>(phase), phases_.size());
    if (added) {
      phases_.push_back(phase);
    }
    return static_cast<std::int64_t>(entry->second);
  }
  std::size_t Count() const { return phases_.size(); }
  Real Phase(std::size_t state) const { return phases_[state]; }

 private:
  std::map<std::uint64_t, std::size_t> index_;
  std::vector<Real> phases_;
};

CarrierTables AllCarriersAt(Real phase) {
  CarrierTables carriers;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    carriers.CarrierPhase[h] = phase;
  }
  return carriers;
}

// The phase of carrier 1 after one frame's modulation from `phase` with the
// draw r, and the step it took.
std::pair<Real, Real> StepFrom(Real phase, std::int16_t r, const RunTables& tables) {
  CarrierTables carriers = AllCarriersAt(phase);
  SameDraw draw(r);
  ModulateCarriers(tables.settings, tables.steps, draw, carriers);
  return {carriers.CarrierPhase[1], carriers.SymbolStep[1]};
}

// The phases after one frame's modulation from `phase` with each of the
// draws (at most one a carrier): carrier h takes draw h.
std::array<Real, CarrierCount> StepsFrom(Real phase, const std::vector<std::int16_t>& draws,
                                         const RunTables& tables) {
  CarrierTables carriers = AllCarriersAt(phase);
  CarrierDraws given(draws);
  ModulateCarriers(tables.settings, tables.steps, given, carriers);
  std::array<Real, CarrierCount> phases{};
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    phases[static_cast<std::size_t>(h - 1)] = carriers.CarrierPhase[h];
  }
  return phases;
}

}  // namespace

LaneTables::LaneTables(const RunTables& tables)
    : run(tables), settings(tables.settings), window(AnalysisWindow(settings.WindowStart)) {
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    const bool sends = settings.SoloHarmonic == 0 || HarmonicOf(h) == settings.SoloHarmonic;
    transmitting |= sends ? std::uint64_t{1} << (h - 1) : 0;
  }
  PhaseStates states;
  // The phases before frame 1.
  if (settings.PhaseMode == 3) {
    for (std::int16_t r = 0; r < 10; ++r) {
      CarrierTables carriers;
      SameDraw draw(r);
      InitCarrierPhases(settings, draw, carriers);
      initialStateOfDraw[static_cast<std::size_t>(r)] = states.StateOf(carriers.CarrierPhase[1]);
    }
  } else {
    CarrierTables carriers;
    SameDraw draw(0);
    InitCarrierPhases(settings, draw, carriers);
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      initialState[static_cast<std::size_t>(h - 1)] = states.StateOf(carriers.CarrierPhase[h]);
    }
  }

  // The steps, numbered by their bits; a carrier never stepped keeps 0.
  std::map<std::uint64_t, std::int64_t> stepIndex;
  std::vector<Real> stepValues;
  const auto numberStep = [&](Real step) {
    const auto [entry, added] = stepIndex.try_emplace(BitCast<std::uint64_t>(step),
                                                      static_cast<std::int64_t>(stepValues.size()));
    if (added) {
      stepValues.push_back(step);
    }
    return entry->second;
  };
  unmodulatedStep = numberStep(0.0);
  const std::int16_t draws = settings.RandomSymbols == 1 ? 31 : 1;
  for (std::int16_t r = 0; r < 31; ++r) {
    stepOfDraw[static_cast<std::size_t>(r)] =
        numberStep(StepFrom(0.0, r < draws ? r : std::int16_t{0}, tables).second);
  }
  // One draw for each step a draw can give, to step the phases with: one
  // modulation steps the twelve carriers by as many draws.
  std::vector<std::int64_t> stepsTaken;
  std::vector<std::int16_t> drawsTaken;
  for (std::int16_t r = 0; r < draws; ++r) {
    const std::int64_t step = stepOfDraw[static_cast<std::size_t>(r)];
    if (std::find(stepsTaken.begin(), stepsTaken.end(), step) == stepsTaken.end()) {
      stepsTaken.push_back(step);
      drawsTaken.push_back(r);
    }
  }

  // Each frame steps every carrier once: a run reaches the states four
  // steps away from its start, and needs the steps of those met before.
  std::size_t frontierBegin = 0;
  std::size_t frontierEnd = states.Count();
  for (int f = 1; f <= FrameCount && settings.Modulate == 1; ++f) {
    for (std::size_t state = frontierBegin; state < frontierEnd; ++state) {
      for (std::size_t first = 0; first < stepsTaken.size(); first += CarrierCount) {
        const std::size_t count = std::min<std::size_t>(CarrierCount, stepsTaken.size() - first);
        const std::vector<std::int16_t> some(
            drawsTaken.begin() + static_cast<std::ptrdiff_t>(first),
            drawsTaken.begin() + static_cast<std::ptrdiff_t>(first + count));
        const std::array<Real, CarrierCount> reached = StepsFrom(states.Phase(state), some, tables);
        for (std::size_t i = 0; i < count; ++i) {
          const std::int64_t to = states.StateOf(reached[i]);
          next.resize(states.Count() * StepSlots, 0);
          next[state * StepSlots + static_cast<std::size_t>(stepsTaken[first + i])] = to;
        }
      }
    }
    frontierBegin = frontierEnd;
    frontierEnd = states.Count();
  }
  // The states met last step no further.
  next.resize(states.Count() * StepSlots, 0);

  // Each state's terms by the run's own lookup, twelve states a lookup;
  // each step's turn likewise.
  for (std::size_t first = 0; first < states.Count(); first += CarrierCount) {
    CarrierTables carriers;
    const std::size_t count = std::min<std::size_t>(CarrierCount, states.Count() - first);
    for (std::size_t i = 0; i < count; ++i) {
      carriers.CarrierPhase[static_cast<int>(i) + 1] = states.Phase(first + i);
    }
    const PhaseTerms terms = tables.phases.TermsOf(carriers);
    cosine.insert(cosine.end(), terms.cosine.begin(),
                  terms.cosine.begin() + static_cast<std::ptrdiff_t>(count));
    sine.insert(sine.end(), terms.sine.begin(),
                terms.sine.begin() + static_cast<std::ptrdiff_t>(count));
  }
  for (std::size_t step = 0; step < stepValues.size(); ++step) {
    const StepTurn turn = tables.TurnOf(stepValues[step]);
    turnCosine[step] = turn.cosine;
    turnSine[step] = turn.sine;
  }
  for (std::int16_t r = 0; r < 10; ++r) {
    noise[static_cast<std::size_t>(r)] = NoiseTerm(r, settings);
  }
}

}  // namespace veldran
