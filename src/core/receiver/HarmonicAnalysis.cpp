#include "receiver/HarmonicAnalysis.h"

#include "common/KernelClones.h"
#include "common/Trigonometry.h"

namespace veldran {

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
  ForEachAnalysisAngle(window, sampleStep, [this](int h, int n, Real theta) {
    const SineCosine term = SinCos(theta);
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
