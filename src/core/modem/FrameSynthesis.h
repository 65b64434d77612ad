#pragma once

#include <array>

#include "common/CheckedTable.h"
#include "common/Random.h"
#include "common/Real.h"
#include "common/RunConstants.h"
#include "modem/CarrierTables.h"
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

// cos and sin of every carrier's phase: the phases hold still for a whole
// frame.
struct PhaseTerms {
  std::array<Real, CarrierCount> cosine{};
  std::array<Real, CarrierCount> sine{};
};

// The samples a frame must compute, first ... last; the others only draw
// their noise, so the generator stays in step.
struct SampleRange {
  std::int16_t first = 1;
  std::int16_t last = SamplesPerFrame;
};

// The noise term of a draw r of Random(10): r - 5 taken as an unsigned
// 16-bit number, so the draws 0 ... 4 wrap round to 65531 ... 65535 and the
// term never lowers a sample.
Real NoiseTerm(std::int16_t r, const Settings& settings);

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

// The terms of the carriers' current phases.
PhaseTerms PhaseTermsOf(const CarrierTables& carriers);

// Fills Samples[first..last] with the next frame: the sum of the carriers (or
// of the one SoloHarmonic selects), each cos(k t - phase), plus the noise term
// when NoiseLevel is not 0 (one Random(10) per sample, for all 70 samples),
// divided by 84.
void SynthesizeFrame(const FrameClockTerms& clock, const PhaseTerms& phase,
                     const Settings& settings, RandomSource& random, SampleRange range,
                     SampleTable& Samples);

// The whole frame evaluated as written, every term taken where it is needed:
// advances the clock and fills Samples[1..70].
void SynthesizeFrame(const CarrierTables& carriers, const Settings& settings, RandomSource& random,
                     SampleClock& clock, SampleTable& Samples);

}  // namespace veldran
