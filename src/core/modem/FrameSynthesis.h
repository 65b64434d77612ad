#pragma once

#include <array>
#include <cstdint>

#include "common/CheckedTable.h"
#include "common/Real.h"
#include "common/RunConstants.h"
#include "settings/Settings.h"

namespace veldran {

// The fundamental's phase angle, advanced by SampleStep = 2 pi / 84 per
// sample and never reset, so the four frames are one continuous signal.
struct SampleClock {
  Real SampleStep = 0.0;
  Real SampleAngle = 0.0;
};

// The samples of the current frame. Room for a whole period; a frame fills
// entries 1 ... 70 only.
using SampleTable = CheckedTable<Real, 1, PeriodSamples>;

// cos(k t) and sin(k t) of every carrier at every sample of one frame, and
// where the clock stands after the frame. They depend on the frame alone, not
// on the run, so a run can take them from tables made once.
struct FrameClockTerms {
  // [h - 1][n - 1] for carrier h and sample n: a carrier's terms side by
  // side, so the samples of a frame are summed together, each in carrier
  // order.
  std::array<std::array<Real, SamplesPerFrame>, CarrierCount> cosine{};
  std::array<std::array<Real, SamplesPerFrame>, CarrierCount> sine{};
  Real endAngle = 0.0;
};

// The samples a frame must compute, first ... last; the others only draw
// their noise, so the generator stays in step.
struct SampleRange {
  std::int16_t first = 1;
  std::int16_t last = SamplesPerFrame;
};

// The noise of a sample: a draw r of Random(10) less NoiseDrawOffset, taken
// as an unsigned 16-bit number u (the draws 0 ... 4 wrap round to
// 65531 ... 65535, so the term never lowers a sample), v = u / 5, and the
// term (v * NoiseUnit) * NoiseLevel added to the carriers' sum before the
// division by PeriodSamples.
inline constexpr std::int16_t NoiseDrawOffset = 5;
inline constexpr Real NoiseDrawDivisor = 5.0;
inline constexpr Real NoiseUnit = 1.0e-5;

// The value v of the noise draw r (0 ... 9).
constexpr Real NoiseDrawValue(int r) {
  return static_cast<std::uint16_t>(r - NoiseDrawOffset) / NoiseDrawDivisor;
}

// The noise term of the draw r at a noise level.
constexpr Real NoiseTerm(int r, std::int16_t noiseLevel) {
  return (NoiseDrawValue(r) * NoiseUnit) * static_cast<Real>(noiseLevel);
}

// Does carrier h (1 ... 12) send? All do, unless one harmonic plays solo.
constexpr bool Transmits(const Settings& settings, std::int16_t h) {
  return settings.SoloHarmonic == 0 || HarmonicOf(h) == settings.SoloHarmonic;
}

// The carriers that send, first ... last (1 ... 12): all of them, or the
// one of the solo harmonic.
struct CarrierRange {
  std::int16_t first = 1;
  std::int16_t last = CarrierCount;
};
CarrierRange SendingCarriers(const Settings& settings);

// Sets the clock so that the first sample of frame 1 lies at angle 0.
void StartSampleClock(SampleClock& clock);

// Moves the clock on by one sample, shedding a turn past 2 pi, and returns
// the new angle.
Real AdvanceSampleClock(SampleClock& clock);

// Advances the clock over the 70 samples of the next frame and hands each
// carrier's angle k t to visit(h, n, kt), sample by sample and, within a
// sample, carrier by carrier: the angles the frame's terms are taken of.
template <typename Visit>
void ForEachClockAngle(SampleClock& clock, Visit&& visit) {
  for (int n = 1; n <= SamplesPerFrame; ++n) {
    const Real t = AdvanceSampleClock(clock);
    for (int h = 1; h <= CarrierCount; ++h) {
      visit(h, n, static_cast<Real>(HarmonicOf(static_cast<std::int16_t>(h))) * t);
    }
  }
}

// Advances the clock over the 70 samples of the next frame and takes the
// cosine and sine of every harmonic's multiple of each clock angle.
void AdvanceOverFrame(SampleClock& clock, FrameClockTerms& terms);

}  // namespace veldran
