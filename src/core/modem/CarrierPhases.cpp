#include "modem/CarrierPhases.h"

namespace veldran {

namespace {

// A running phase that has just been advanced loses one turn when it passes
// 2 pi; a value of exactly 2 pi stays.
Real ReduceOnce(Real phase) {
  return phase > TwoPi ? phase - TwoPi : phase;
}

void InitRandomPhases(RandomSource& random, CarrierTables& carriers) {
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    carriers.CarrierPhase[h] = static_cast<Real>(random.Random(10)) * TwoPi / 10.0;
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

void StepCarrier(std::int16_t h, const Settings& settings, RandomSource& random,
                 CarrierTables& carriers) {
  const Real m = settings.PskOrder;
  Real step;
  if (settings.RandomSymbols == 1) {
    // 31 draw values over M symbols: the low symbols come slightly more often.
    const auto symbol = static_cast<std::uint8_t>(random.Random(31) % settings.PskOrder);
    step = ((static_cast<Real>(symbol) * 2.0) * Pi) / m;
  } else {
    step = TwoPi / m;
  }
  carriers.CarrierPhase[h] = ReduceOnce(carriers.CarrierPhase[h] + step);
  carriers.SymbolStep[h] = step;
}

void ModulateCarriers(const Settings& settings, RandomSource& random, CarrierTables& carriers) {
  if (settings.Modulate != 1) {
    return;
  }
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    StepCarrier(h, settings, random, carriers);
  }
}

}  // namespace veldran
