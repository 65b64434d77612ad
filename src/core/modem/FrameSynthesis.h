#pragma once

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

// Sets the clock so that the first sample of frame 1 lies at angle 0.
void StartSampleClock(SampleClock& clock);

// Fills Samples[1..70] with the next frame: the sum of the carriers (or of
// the one SoloHarmonic selects), each cos(k t - phase), plus the noise term
// when NoiseLevel is not 0 (one Random(10) per sample), divided by 84.
void SynthesizeFrame(const CarrierTables& carriers, const Settings& settings, RandomSource& random,
                     SampleClock& clock, SampleTable& Samples);

}  // namespace veldran
