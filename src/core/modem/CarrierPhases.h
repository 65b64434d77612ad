#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/Random.h"
#include "common/Real.h"
#include "modem/CarrierTables.h"
#include "settings/Settings.h"

namespace veldran {

// The phase mode whose carriers start at random phases.
inline constexpr std::int16_t RandomPhaseMode = 3;

// Builds the initial phase pattern of Settings.PhaseMode: all 0 (mode 0),
// steps of pi/2 (mode 1) or of pi (mode 2) from carrier to carrier, or a
// random multiple of 2 pi / 10 per carrier (mode 3, 12 draws of Random(10)).
void InitCarrierPhases(const Settings& settings, RandomSource& random, CarrierTables& carriers);

// The steps a carrier can be given under these settings: the steps of the M
// symbols, r 2 pi / M, for random symbols; the fixed step 2 pi / M otherwise.
struct SymbolSteps {
  explicit SymbolSteps(const Settings& settings);

  std::array<Real, 8> random{};
  Real fixed = 0.0;
};

// Advances carrier h by one symbol of the M-ary alphabet (M = PskOrder):
// the fixed step 2 pi / M, or a random symbol Random(31) mod M.
void StepCarrier(std::int16_t h, const Settings& settings, RandomSource& random,
                 CarrierTables& carriers);

// The start of a frame: every carrier in turn takes its symbol step when
// Settings.Modulate is 1; nothing happens when it is 0.
void ModulateCarriers(const Settings& settings, RandomSource& random, CarrierTables& carriers);

// The same, with the steps taken from those made for the settings.
void ModulateCarriers(const Settings& settings, const SymbolSteps& steps, RandomSource& random,
                      CarrierTables& carriers);

// Every step StepCarrier can give under these settings: the M symbols, or
// the one fixed step.
std::vector<Real> PossibleSymbolSteps(const Settings& settings);

}  // namespace veldran
