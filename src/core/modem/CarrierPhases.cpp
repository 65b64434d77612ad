#include "modem/CarrierPhases.h"

#include <algorithm>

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
  return static_cast<Real>(r) * TwoPi / static_cast<Real>(PhaseDrawBound);
}

void InitRandomPhases(RandomSource& random, CarrierTables& carriers) {
  std::array<std::int16_t, CarrierCount> draws{};  // carrier 1 first
  random.Draw(PhaseDrawBound, draws);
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

}  // namespace

void InitCarrierPhases(const Settings& settings, RandomSource& random, CarrierTables& carriers) {
  switch (settings.PhaseMode) {
    case 1:
      InitSteppedPhases(-HalfPi, HalfPi, carriers);
      break;
    case 2:
      InitSteppedPhases(-Pi, Pi, carriers);
      break;
    case RandomPhaseMode:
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
  const std::int16_t r = settings.RandomSymbols == 1 ? random.Random(SymbolDrawBound) : 0;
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
    random.Draw(SymbolDrawBound, draws);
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

}  // namespace veldran
