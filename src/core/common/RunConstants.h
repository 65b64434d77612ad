#pragma once

#include <cstdint>

namespace veldran {

// The fixed shape of a run: 12 carriers on the odd harmonics 7 ... 29 of a
// fundamental whose period is 84 samples, 4 frames of 70 samples each, and
// an analysis window of up to 42 samples (first + 41).
inline constexpr std::int16_t FirstHarmonic = 7;
inline constexpr std::int16_t HarmonicStep = 2;
inline constexpr std::int16_t CarrierCount = 12;
inline constexpr std::int16_t LastHarmonic = FirstHarmonic + HarmonicStep * 11;
inline constexpr std::int16_t SamplesPerFrame = 70;
inline constexpr std::int16_t FrameCount = 4;
inline constexpr std::int16_t PeriodSamples = 84;
inline constexpr std::int16_t WindowSpan = 41;
inline constexpr std::int16_t WindowSamples = WindowSpan + 1;

// The frames whose carriers are compared with the previous frame and
// decided: every frame that has a previous one.
inline constexpr std::int16_t FirstDecidedFrame = 2;
inline constexpr std::int16_t DecidedFrameCount = FrameCount - FirstDecidedFrame + 1;

// The bounds n of the run's draws Random(n): a random initial phase is one
// of ten tenths of a turn, a random symbol one of 31 values taken mod M, a
// noise value one of ten.
inline constexpr std::int16_t PhaseDrawBound = 10;
inline constexpr std::int16_t SymbolDrawBound = 31;
inline constexpr std::int16_t NoiseDrawBound = 10;

// Carrier h (1 ... 12) sits on harmonic k = 7, 9, ..., 29.
constexpr std::int16_t HarmonicOf(std::int16_t h) {
  return static_cast<std::int16_t>(FirstHarmonic + HarmonicStep * (h - 1));
}

// The carrier (1 ... 12) of an odd harmonic 7 ... 29.
constexpr std::int16_t CarrierOf(std::int16_t k) {
  return static_cast<std::int16_t>((k - FirstHarmonic) / HarmonicStep + 1);
}

}  // namespace veldran
