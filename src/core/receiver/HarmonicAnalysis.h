#pragma once

#include <cstdint>

#include "modem/FrameSynthesis.h"
#include "receiver/AnalysisTables.h"
#include "settings/Settings.h"

namespace veldran {

// Sets every entry of SpecRe and SpecIm to 0.
void ClearSpectra(Spectra& spectra);

// Correlates the window of frame f (first sample WindowStart, up to 42
// samples, never past sample 70) with each carrier frequency and rotates the
// result by the frame's clock correction, so that an unchanged carrier gives
// the same pair in every frame. Fills column f of the 12 carrier rows.
void AnalyzeFrame(std::int16_t f, const Settings& settings, const SampleTable& Samples,
                  const SampleClock& clock, Spectra& spectra);

}  // namespace veldran
