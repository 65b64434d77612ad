#pragma once

#include <array>
#include <cstdint>

#include "common/Real.h"
#include "common/RunConstants.h"
#include "modem/FrameSynthesis.h"
#include "receiver/AnalysisTables.h"
#include "settings/Settings.h"

namespace veldran {

// The analysis window's sample range. A start of 0 names no sample: its
// window is samples 1 to 41, analysed at the same angles as a start of 1.
SampleRange AnalysisWindow(std::int16_t windowStart);

// cos and sin of every analysis angle of the window and of every frame's
// correction angle. They depend on the window start alone, so a run can take
// them from tables made once.
struct AnalysisAngles {
  explicit AnalysisAngles(std::int16_t windowStart, Real sampleStep);

  SampleRange window;
  // [n - window.first][h - 1] for sample n of the window and carrier h: the
  // carriers side by side, so they are correlated together, each over the
  // samples in ascending order.
  std::array<std::array<Real, CarrierCount>, WindowSpan + 1> cosTheta{};
  std::array<std::array<Real, CarrierCount>, WindowSpan + 1> sinTheta{};
  // [h - 1][f - 1]
  std::array<std::array<Real, FrameCount>, CarrierCount> cosCorrection{};
  std::array<std::array<Real, FrameCount>, CarrierCount> sinCorrection{};
};

// Sets every entry of SpecRe and SpecIm to 0.
void ClearSpectra(Spectra& spectra);

// Correlates the window of frame f (first sample WindowStart, up to 42
// samples, never past sample 70) with each carrier frequency and rotates the
// result by the frame's clock correction, so that an unchanged carrier gives
// the same pair in every frame. Fills column f of the 12 carrier rows.
void AnalyzeFrame(std::int16_t f, const AnalysisAngles& angles, const SampleTable& Samples,
                  Spectra& spectra);

// The same, every angle's cosine and sine taken where it is needed.
void AnalyzeFrame(std::int16_t f, const Settings& settings, const SampleTable& Samples,
                  Real sampleStep, Spectra& spectra);

}  // namespace veldran
