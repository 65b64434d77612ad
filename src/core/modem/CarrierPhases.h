#pragma once

#include <cstdint>

#include "common/Random.h"
#include "modem/CarrierTables.h"
#include "settings/Settings.h"

namespace veldran {

// Builds the initial phase pattern of Settings.PhaseMode: all 0 (mode 0),
// steps of pi/2 (mode 1) or of pi (mode 2) from carrier to carrier, or a
// random multiple of 2 pi / 10 per carrier (mode 3, 12 draws of Random(10)).
void InitCarrierPhases(const Settings& settings, RandomSource& random, CarrierTables& carriers);

// Advances carrier h by one symbol of the M-ary alphabet (M = PskOrder):
// the fixed step 2 pi / M, or a random symbol Random(31) mod M.
void StepCarrier(std::int16_t h, const Settings& settings, RandomSource& random,
                 CarrierTables& carriers);

// The start of a frame: every carrier in turn takes its symbol step when
// Settings.Modulate is 1; nothing happens when it is 0.
void ModulateCarriers(const Settings& settings, RandomSource& random, CarrierTables& carriers);

}  // namespace veldran
