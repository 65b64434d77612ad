#pragma once

#include <cstdint>

namespace veldran {

// Where the picture's parts stand. The plot viewport covers the screen from
// (30, 30) to (610, 450); every other coordinate here is relative to it.
struct ViewportRect {
  std::int16_t x1, y1, x2, y2;
};
inline constexpr ViewportRect PlotViewport{30, 30, 610, 450};

inline constexpr std::int16_t SignalRow = 100;    // baseline of the signal trace
inline constexpr std::int16_t SpectrumRow = 210;  // amplitudes rise above it
inline constexpr std::int16_t CosRow = 250;       // cosine of the phase difference
inline constexpr std::int16_t SinRow = 310;       // sine of the phase difference
inline constexpr std::int16_t ErrorRow = 390;     // error marks stand 15 above it

struct PlanePoint {
  std::int16_t x, y;
};
inline constexpr PlanePoint PlaneCenter{100, 320};  // origin of the phase plane

// Each frame occupies a band 140 pixels wide: two pixels per sample.
inline constexpr std::int16_t PixelsPerSample = 2;
inline constexpr std::int16_t FrameBandWidth = 140;
static_assert(FrameBandWidth == PixelsPerSample * 70);

// Within its frame's band, sample n of the signal trace stands at x = 2 n + 10
// and the carrier of harmonic k at x = 2 k + 50.
inline constexpr std::int16_t SampleColumnOffset = 10;
inline constexpr std::int16_t CarrierColumnOffset = 50;
// Window markers reach 10 above and below the signal row, frame ticks 2.
inline constexpr std::int16_t MarkerReach = 10;
inline constexpr std::int16_t TickReach = 2;
// Error marks stand 15 above the error row.
inline constexpr std::int16_t ErrorMarkRise = 15;

// The rows of the viewport that divide the picture into its bands, for
// whatever names the part under a pixel: each band runs from its top down
// to the next band's. The phase plane shares the cosine and sine rows'
// height left of frame 2.
inline constexpr std::int16_t SpectrumBandTop = 160;
inline constexpr std::int16_t CosineBandTop = 220;
inline constexpr std::int16_t SineBandTop = 280;
inline constexpr std::int16_t ErrorBandTop = 355;
inline constexpr std::int16_t PlaneBandTop = 270;
inline constexpr std::int16_t PlaneBandBottom = 370;

}  // namespace veldran
