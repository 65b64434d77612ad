#pragma once

#include <array>
#include <cstdint>

#include "common/Real.h"
#include "common/RunConstants.h"
#include "modem/FrameSynthesis.h"
#include "receiver/AnalysisTables.h"

namespace veldran {

// The analysis window's sample range. A start of 0 names no sample: its
// window is samples 1 to 41, analysed at the same angles as a start of 1.
SampleRange AnalysisWindow(std::int16_t windowStart);

// Hands every analysis angle of the window to visit(h, n, theta), carrier by
// carrier and, within a carrier, sample by sample. Sample n is analysed at
// angle n k 2 pi / 84; a late window start begins above 2 pi and sheds one
// turn per sample until it is back in range.
template <typename Visit>
void ForEachAnalysisAngle(SampleRange window, Real sampleStep, Visit&& visit) {
  for (int h = 1; h <= CarrierCount; ++h) {
    const Real d = static_cast<Real>(HarmonicOf(static_cast<std::int16_t>(h))) * sampleStep;
    Real theta = static_cast<Real>(window.first - 1) * d;
    for (int n = window.first; n <= window.last; ++n) {
      theta = theta + d;
      if (theta > TwoPi) {
        theta = theta - TwoPi;
      }
      visit(h, n, theta);
    }
  }
}

// The angle that undoes the clock's advance of (f - 1) * 70 samples for
// harmonic k: k times the turn left over from one frame, reduced below 2 pi,
// times the number of frames passed.
Real CorrectionAngle(std::int16_t k, std::int16_t f);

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

}  // namespace veldran
