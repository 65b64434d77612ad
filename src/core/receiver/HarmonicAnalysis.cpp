/*
 * Works out the sample window and each frame's correction angle, then tabulates their cosines and
 * sines for correlating frames with the carriers. Clearing the spectra is a separate step.
 */
#include "receiver/HarmonicAnalysis.h"

#include "common/Trigonometry.h"

namespace veldran {

Real CorrectionAngle(std::int16_t k, std::int16_t f) {
  // One frame leaves 1/6 turn, so k = 7 gives 420 degrees, reduced to 60; frame 3 then gets 120.
  Real c = ((1.0 - static_cast<Real>(SamplesPerFrame) / static_cast<Real>(PeriodSamples)) * TwoPi) *
           static_cast<Real>(k);
  if (c > TwoPi) {
    c = c - TwoPi;
    while (c >= TwoPi) {
      c = c - TwoPi;
    }
  }
  return static_cast<Real>(f - 1) * c;
}

SampleRange AnalysisWindow(std::int16_t windowStart) {
  // Counted from the unclamped start: 0 ends at 41, while 30 reaches 71 and is cut to 70.
  std::int16_t last = static_cast<std::int16_t>(windowStart + WindowSamples - 1);
  if (last > SamplesPerFrame) {
    last = SamplesPerFrame;
  }
  const std::int16_t first = windowStart < 1 ? std::int16_t{1} : windowStart;
  return {first, last};
}

AnalysisAngles::AnalysisAngles(std::int16_t windowStart, Real sampleStep)
    : window(AnalysisWindow(windowStart)) {
  ForEachAnalysisAngle(window, sampleStep, [this](int h, int n, Real theta) {
    const SineCosine term = SinCos(theta);
    // Rows count from window.first, so readers must subtract it too.
    cosTheta[n - window.first][h - 1] = term.cosine;
    sinTheta[n - window.first][h - 1] = term.sine;
  });
  for (int h = 1; h <= CarrierCount; ++h) {
    const std::int16_t k = HarmonicOf(static_cast<std::int16_t>(h));
    for (std::int16_t f = 1; f <= FrameCount; ++f) {
      const SineCosine term = SinCos(CorrectionAngle(k, f));
      cosCorrection[h - 1][f - 1] = term.cosine;
      sinCorrection[h - 1][f - 1] = term.sine;
    }
  }
}

void ClearSpectra(Spectra& spectra) {
  spectra.SpecRe.Fill(0.0);
  spectra.SpecIm.Fill(0.0);
}

}  // namespace veldran
