#pragma once

#include <cstdint>

namespace veldran {

// The seven values of the settings file. Complete only after the reader has
// accepted the whole file; the rest of the run only reads it.
struct Settings {
  std::int16_t PhaseMode = 0;      // initial carrier phase pattern, 0 ... 3
  std::int16_t Modulate = 0;       // 1: every carrier takes a symbol step each frame
  std::int16_t PskOrder = 0;       // phase states M: 2, 4 or 8
  std::int16_t RandomSymbols = 0;  // 1: symbols drawn at random; 0: fixed step 2 pi / M
  std::int16_t SoloHarmonic = 0;   // 0: all carriers; else the one odd harmonic 7 ... 29
  std::int16_t NoiseLevel = 0;     // noise amplitude factor 0 ... 99
  std::int16_t WindowStart = 0;    // first sample of the analysis window, 0 ... 35

  friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace veldran
