#include "receiver/HarmonicAnalysis.h"

#include <cmath>

#include "common/KernelClones.h"

namespace veldran {

namespace {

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

}  // namespace

SampleRange AnalysisWindow(std::int16_t windowStart) {
  std::int16_t last = static_cast<std::int16_t>(windowStart + 42 - 1);
  if (last > SamplesPerFrame) {
    last = SamplesPerFrame;
  }
  const std::int16_t first = windowStart < 1 ? std::int16_t{1} : windowStart;
  return {first, last};
}

AnalysisAngles::AnalysisAngles(std::int16_t windowStart, Real sampleStep)
    : window(AnalysisWindow(windowStart)) {
  for (int h = 1; h <= CarrierCount; ++h) {
    const std::int16_t k = HarmonicOf(static_cast<std::int16_t>(h));
    const Real d = static_cast<Real>(k) * sampleStep;
    // Sample n is analysed at angle n k 2 pi / 84; a late window start begins
    // above 2 pi and sheds one turn per sample until it is back in range.
    Real theta = static_cast<Real>(window.first - 1) * d;
    for (int n = window.first; n <= window.last; ++n) {
      theta = theta + d;
      if (theta > TwoPi) {
        theta = theta - TwoPi;
      }
      cosTheta[n - window.first][h - 1] = std::cos(theta);
      sinTheta[n - window.first][h - 1] = std::sin(theta);
    }
    for (std::int16_t f = 1; f <= FrameCount; ++f) {
      const Real c = CorrectionAngle(k, f);
      cosCorrection[h - 1][f - 1] = std::cos(c);
      sinCorrection[h - 1][f - 1] = std::sin(c);
    }
  }
}

void ClearSpectra(Spectra& spectra) {
  spectra.SpecRe.Fill(0.0);
  spectra.SpecIm.Fill(0.0);
}

namespace {

using CarrierSums = std::array<Real, CarrierCount>;
struct Correlation {
  CarrierSums C{};
  CarrierSums S{};
};

// C := Samples[n] cos(theta) + C and S := Samples[n] sin(theta) + S, sample
// by sample, for all carriers at once. Built for the baseline and for AVX2,
// chosen when the program starts: the wider lanes hold more carriers, each
// computed as in the baseline, with no fused multiply-add.
VELDRAN_KERNEL_CLONES Correlation Correlate(const AnalysisAngles& angles, const Real* s,
                                            int count) {
  Correlation sums;
  for (int i = 0; i < count; ++i) {
    const auto& cosTheta = angles.cosTheta[static_cast<std::size_t>(i)];
    const auto& sinTheta = angles.sinTheta[static_cast<std::size_t>(i)];
    for (int h = 0; h < CarrierCount; ++h) {
      sums.C[h] = s[i] * cosTheta[h] + sums.C[h];
      sums.S[h] = s[i] * sinTheta[h] + sums.S[h];
    }
  }
  return sums;
}

}  // namespace

void AnalyzeFrame(std::int16_t f, const AnalysisAngles& angles, const SampleTable& Samples,
                  Spectra& spectra) {
  const SampleRange window = angles.window;
  // The window's samples, each read through the checked table once.
  const std::span<const Real> s = Samples.Entries(window.first, window.last);
  // C := Samples[n] cos(theta) + C and S := Samples[n] sin(theta) + S, sample
  // by sample, for all carriers at once.
  const Correlation sums = Correlate(angles, s.data(), static_cast<int>(s.size()));
  const CarrierSums& C = sums.C;
  const CarrierSums& S = sums.S;
  for (int h = 1; h <= CarrierCount; ++h) {
    const Real cosC = angles.cosCorrection[h - 1].at(f - 1);
    const Real sinC = angles.sinCorrection[h - 1].at(f - 1);
    const std::int16_t k = HarmonicOf(static_cast<std::int16_t>(h));
    spectra.SpecRe.At(k, f) = cosC * C[h - 1] + sinC * S[h - 1];
    spectra.SpecIm.At(k, f) = cosC * S[h - 1] - sinC * C[h - 1];
  }
}

void AnalyzeFrame(std::int16_t f, const Settings& settings, const SampleTable& Samples,
                  Real sampleStep, Spectra& spectra) {
  AnalyzeFrame(f, AnalysisAngles(settings.WindowStart, sampleStep), Samples, spectra);
}

}  // namespace veldran
