#include "receiver/HarmonicAnalysis.h"

#include <cmath>

namespace veldran {

namespace {

// The window's sample range. A start of 0 names no sample: its window is
// samples 1 to 41, analysed at the same angles as a start of 1.
struct Window {
  std::int16_t first;
  std::int16_t last;
};

Window AnalysisWindow(const Settings& settings) {
  const std::int16_t start = settings.WindowStart;
  std::int16_t last = static_cast<std::int16_t>(start + 42 - 1);
  if (last > SamplesPerFrame) {
    last = SamplesPerFrame;
  }
  const std::int16_t first = start < 1 ? std::int16_t{1} : start;
  return {first, last};
}

// The angle that undoes the clock's advance of (f - 1) * 70 samples for
// harmonic k: k times the turn left over from one frame, reduced below 2 pi,
// times the number of frames passed.
Real CorrectionAngle(std::int16_t k, std::int16_t f) {
  Real c = ((1.0 - static_cast<Real>(SamplesPerFrame) / 84.0) * TwoPi) * static_cast<Real>(k);
  if (c > TwoPi) {
    c = c - TwoPi;
    while (c >= TwoPi) {
      c = c - TwoPi;
    }
  }
  return static_cast<Real>(f - 1) * c;
}

void AnalyzeHarmonic(std::int16_t k, std::int16_t f, Window window, const SampleTable& Samples,
                     const SampleClock& clock, Spectra& spectra) {
  const Real c = CorrectionAngle(k, f);
  Real C = 0.0;
  Real S = 0.0;
  const Real d = static_cast<Real>(k) * clock.SampleStep;
  // Sample n is analysed at angle n k 2 pi / 84; a late window start begins
  // above 2 pi and sheds one turn per sample until it is back in range.
  Real theta = static_cast<Real>(window.first - 1) * d;
  for (std::int16_t n = window.first; n <= window.last; ++n) {
    theta = theta + d;
    if (theta > TwoPi) {
      theta = theta - TwoPi;
    }
    C = Samples[n] * std::cos(theta) + C;
    S = Samples[n] * std::sin(theta) + S;
  }
  spectra.SpecRe.At(k, f) = std::cos(c) * C + std::sin(c) * S;
  spectra.SpecIm.At(k, f) = std::cos(c) * S - std::sin(c) * C;
}

}  // namespace

void ClearSpectra(Spectra& spectra) {
  spectra.SpecRe.Fill(0.0);
  spectra.SpecIm.Fill(0.0);
}

void AnalyzeFrame(std::int16_t f, const Settings& settings, const SampleTable& Samples,
                  const SampleClock& clock, Spectra& spectra) {
  const Window window = AnalysisWindow(settings);
  for (std::int16_t k = FirstHarmonic; k <= LastHarmonic; ++k) {
    if (k % 2 != 0) {
      AnalyzeHarmonic(k, f, window, Samples, clock, spectra);
    }
  }
}

}  // namespace veldran
