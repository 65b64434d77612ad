#include "modem/CarrierPhases.h"

#include <algorithm>
#include <bit>
#include <set>

#include "common/BitCast.h"
#include "common/Trigonometry.h"

namespace veldran {

namespace {

// A running phase that has just been advanced loses one turn when it passes
// 2 pi; a value of exactly 2 pi stays.
Real ReduceOnce(Real phase) {
  // The turn taken is 2 pi or 0, and subtracting 0 leaves every value as it
  // is: the same result without a branch on a random phase.
  const Real turn = TwoPi * static_cast<Real>(phase > TwoPi);
  return phase - turn;
}

Real RandomInitialPhase(std::int16_t r) {
  return static_cast<Real>(r) * TwoPi / 10.0;
}

void InitRandomPhases(RandomSource& random, CarrierTables& carriers) {
  std::array<std::int16_t, CarrierCount> draws{};  // carrier 1 first
  random.Draw(10, draws);
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    carriers.CarrierPhase[h] = RandomInitialPhase(draws[static_cast<std::size_t>(h - 1)]);
  }
}

// Modes 0 to 2: a running phase advanced by a fixed increment per carrier.
void InitSteppedPhases(Real start, Real increment, CarrierTables& carriers) {
  Real running = start;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    running = ReduceOnce(running + increment);
    carriers.CarrierPhase[h] = running;
  }
}

Real RandomSymbolStep(std::uint8_t symbol, const Settings& settings) {
  const Real m = settings.PskOrder;
  return ((static_cast<Real>(symbol) * 2.0) * Pi) / m;
}

Real FixedSymbolStep(const Settings& settings) {
  const Real m = settings.PskOrder;
  return TwoPi / m;
}

// The phases the carriers start from, whatever the draws.
std::set<Real> PossibleInitialPhases(const Settings& settings) {
  std::set<Real> phases;
  if (settings.PhaseMode == 3) {
    for (std::int16_t r = 0; r < 10; ++r) {
      phases.insert(RandomInitialPhase(r));
    }
    return phases;
  }
  // Modes 0 to 2 draw nothing.
  struct NoDraws : RandomSource {
    std::int16_t Random(std::int16_t) override { return 0; }
  } noDraws;
  CarrierTables pattern;
  InitCarrierPhases(settings, noDraws, pattern);
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    phases.insert(pattern.CarrierPhase[h]);
  }
  return phases;
}

}  // namespace

void InitCarrierPhases(const Settings& settings, RandomSource& random, CarrierTables& carriers) {
  switch (settings.PhaseMode) {
    case 1:
      InitSteppedPhases(-HalfPi, HalfPi, carriers);
      break;
    case 2:
      InitSteppedPhases(-Pi, Pi, carriers);
      break;
    case 3:
      InitRandomPhases(random, carriers);
      break;
    case 0:
    default:  // the reader admits 0 ... 3 only
      InitSteppedPhases(0.0, 0.0, carriers);
      break;
  }
}

SymbolSteps::SymbolSteps(const Settings& settings) : fixed(FixedSymbolStep(settings)) {
  for (int r = 0; r < settings.PskOrder && r < 8; ++r) {
    random[static_cast<std::size_t>(r)] = RandomSymbolStep(static_cast<std::uint8_t>(r), settings);
  }
}

namespace {

// 31 draw values over M symbols: the low symbols come slightly more often.
std::uint8_t SymbolOf(std::int16_t r, std::int16_t pskOrder) {
  switch (pskOrder) {  // a known divisor makes the remainder cheap
    case 2:
      return static_cast<std::uint8_t>(r % 2);
    case 4:
      return static_cast<std::uint8_t>(r % 4);
    case 8:
      return static_cast<std::uint8_t>(r % 8);
    default:
      return static_cast<std::uint8_t>(r % pskOrder);
  }
}

// Carrier h takes the step of the drawn value r (one of 0 ... 30), or the
// fixed step when the symbols are not random.
void StepCarrierBy(std::int16_t h, std::int16_t r, const Settings& settings,
                   const SymbolSteps& steps, CarrierTables& carriers) {
  const Real step =
      settings.RandomSymbols == 1 ? steps.random.at(SymbolOf(r, settings.PskOrder)) : steps.fixed;
  carriers.CarrierPhase[h] = ReduceOnce(carriers.CarrierPhase[h] + step);
  carriers.SymbolStep[h] = step;
}

}  // namespace

void StepCarrier(std::int16_t h, const Settings& settings, RandomSource& random,
                 CarrierTables& carriers) {
  const std::int16_t r = settings.RandomSymbols == 1 ? random.Random(31) : 0;
  StepCarrierBy(h, r, settings, SymbolSteps(settings), carriers);
}

void ModulateCarriers(const Settings& settings, RandomSource& random, CarrierTables& carriers) {
  ModulateCarriers(settings, SymbolSteps(settings), random, carriers);
}

void ModulateCarriers(const Settings& settings, const SymbolSteps& steps, RandomSource& random,
                      CarrierTables& carriers) {
  if (settings.Modulate != 1) {
    return;
  }
  // Carrier 1 draws first, carrier 12 last.
  std::array<std::int16_t, CarrierCount> draws{};
  if (settings.RandomSymbols == 1) {
    random.Draw(31, draws);
  }
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    StepCarrierBy(h, draws[static_cast<std::size_t>(h - 1)], settings, steps, carriers);
  }
}

std::vector<Real> PossibleSymbolSteps(const Settings& settings) {
  const SymbolSteps steps(settings);
  if (settings.RandomSymbols != 1) {
    return {steps.fixed};
  }
  const auto count =
      std::min<std::size_t>(static_cast<std::size_t>(settings.PskOrder), steps.random.size());
  return {steps.random.begin(), steps.random.begin() + static_cast<std::ptrdiff_t>(count)};
}

PhaseTermTable::PhaseTermTable(const Settings& settings) {
  // Every phase of every frame: the start, then each frame's step of every
  // possible symbol from every phase reached before.
  std::set<Real> frontier = PossibleInitialPhases(settings);
  std::set<Real> reached = frontier;
  if (settings.Modulate == 1) {
    const std::vector<Real> steps = PossibleSymbolSteps(settings);
    for (int f = 1; f <= FrameCount; ++f) {
      std::set<Real> next;
      for (const Real phase : frontier) {
        for (const Real step : steps) {
          next.insert(ReduceOnce(phase + step));
        }
      }
      reached.insert(next.begin(), next.end());
      frontier = std::move(next);
    }
  }
  slots_.resize(std::bit_ceil(std::max<std::size_t>(4 * reached.size(), 4)));
  slotBits_ = std::countr_zero(slots_.size());
  for (const Real phase : reached) {
    Insert(phase);
  }
}

std::size_t PhaseTermTable::SlotOf(std::uint64_t bits) const {
  // The top bits of the product depend on every bit of the phase: phases
  // that differ only in their exponent (pi / 2, pi, 2 pi) land apart.
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15u) >> (64 - slotBits_));
}

void PhaseTermTable::Insert(Real phase) {
  const auto bits = BitCast<std::uint64_t>(phase);
  std::size_t slot = SlotOf(bits);
  while (slots_[slot].used) {
    slot = (slot + 1) & (slots_.size() - 1);
  }
  const SineCosine terms = SinCos(phase);
  slots_[slot] = {bits, terms.cosine, terms.sine, true};
  ++count_;
}

std::vector<Real> PhaseTermTable::Phases() const {
  std::vector<Real> phases;
  for (const Entry& entry : slots_) {
    if (entry.used) {
      phases.push_back(BitCast<Real>(entry.bits));
    }
  }
  return phases;
}

const PhaseTermTable::Entry* PhaseTermTable::Find(Real phase) const {
  const auto bits = BitCast<std::uint64_t>(phase);
  for (std::size_t slot = SlotOf(bits);; slot = (slot + 1) & (slots_.size() - 1)) {
    const Entry& entry = slots_[slot];
    if (!entry.used) {
      return nullptr;
    }
    if (entry.bits == bits) {
      return &entry;
    }
  }
}

PhaseTerms PhaseTermTable::TermsOf(const CarrierTables& carriers) const {
  PhaseTerms terms;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    const Real phase = carriers.CarrierPhase[h];
    if (const Entry* entry = Find(phase)) {
      terms.cosine[h - 1] = entry->cosine;
      terms.sine[h - 1] = entry->sine;
    } else {  // not among the phases foreseen: taken as written
      const SineCosine written = SinCos(phase);
      terms.cosine[h - 1] = written.cosine;
      terms.sine[h - 1] = written.sine;
    }
  }
  return terms;
}

}  // namespace veldran
