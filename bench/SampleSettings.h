#pragma once

#include "settings/Settings.h"

namespace veldran::bench {

// The sample settings file every benchmark runs: four-phase random symbols on
// all carriers under noise level 20, window from sample 10.
inline Settings SampleSettings() {
  return {.PhaseMode = 1,
          .Modulate = 1,
          .PskOrder = 4,
          .RandomSymbols = 1,
          .SoloHarmonic = 0,
          .NoiseLevel = 20,
          .WindowStart = 10};
}

}  // namespace veldran::bench
