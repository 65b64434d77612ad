#include "receiver/CarrierDetection.h"

#include <cmath>

#include "common/Arithmetic.h"
#include "common/Trigonometry.h"

namespace veldran {

namespace {

// The analysis pair of a carrier is taken 100 times, so that an undisturbed
// carrier over a full window has the amplitude 25 and the dot value 625.
constexpr Real SpectrumScale = 100;
// The dot and cross values are shown in steps of 50: 625 becomes 12.
constexpr std::int32_t PlaneQuantum = 50;

void ScaleSpectra(std::int16_t f, std::int16_t k, const Spectra& spectra, CarrierDetection& d) {
  d.ScaledRe[f] = SpectrumScale * spectra.SpecRe.At(k, f);
  if (f > 1) {
    d.ScaledRe[f - 1] = SpectrumScale * spectra.SpecRe.At(k, f - 1);
  }
  d.ScaledIm[f] = SpectrumScale * spectra.SpecIm.At(k, f);
  if (f > 1) {
    d.ScaledIm[f - 1] = SpectrumScale * spectra.SpecIm.At(k, f - 1);
  }
}

// Z_f times the conjugate of Z_(f-1), rounded and divided by 50.
void CompareWithPreviousFrame(std::int16_t f, CarrierDetection& d) {
  const Real dot = d.ScaledRe[f] * d.ScaledRe[f - 1] + d.ScaledIm[f] * d.ScaledIm[f - 1];
  d.DotQ = Round(dot) / PlaneQuantum;
  d.PlaneX = Narrow16(2 * d.DotQ, "PlaneX");
  const Real cross = d.ScaledRe[f] * d.ScaledIm[f - 1] - d.ScaledIm[f] * d.ScaledRe[f - 1];
  d.CrossQ = Round(cross) / PlaneQuantum;
  d.PlaneY = Narrow16(2 * d.CrossQ, "PlaneY");
}

// Turns the plane point by the step sent, so that a correct symbol lies on
// the positive real axis.
void AlignWithSentSymbol(StepTurn s, CarrierDetection& d) {
  const Real x = d.PlaneX;
  const Real y = d.PlaneY;
  d.AlignedRe = x * s.cosine - y * s.sine;
  d.AlignedIm = y * s.cosine + x * s.sine;
  d.AlignedMag = std::sqrt(d.AlignedRe * d.AlignedRe + d.AlignedIm * d.AlignedIm);
}

}  // namespace

bool IsSymbolError(std::int16_t pskOrder, Real alignedRe, Real alignedMag) {
  switch (pskOrder) {
    case 2:
      return alignedRe < 0;
    case 4:
      return alignedRe / alignedMag < 0.707;
    default:  // 8
      return alignedRe / alignedMag < 0.925;
  }
}

StepTurn StepTurnOf(Real symbolStep) {
  const SineCosine turn = SinCos(symbolStep);
  return {turn.cosine, turn.sine};
}

void DetectCarrier(std::int16_t f, std::int16_t h, const Spectra& spectra, StepTurn sent,
                   std::int16_t pskOrder, CarrierDetection& detection) {
  ScaleSpectra(f, HarmonicOf(h), spectra, detection);
  detection.Amplitude = std::sqrt(detection.ScaledRe[f] * detection.ScaledRe[f] +
                                  detection.ScaledIm[f] * detection.ScaledIm[f]);
  if (f == 1) {
    return;
  }
  CompareWithPreviousFrame(f, detection);
  AlignWithSentSymbol(sent, detection);
  detection.ErrorFlag = false;
  if (detection.AlignedMag > 0) {
    detection.ErrorFlag = IsSymbolError(pskOrder, detection.AlignedRe, detection.AlignedMag);
  }
}

void DetectCarrier(std::int16_t f, std::int16_t h, const Spectra& spectra, Real symbolStep,
                   std::int16_t pskOrder, CarrierDetection& detection) {
  DetectCarrier(f, h, spectra, StepTurnOf(symbolStep), pskOrder, detection);
}

}  // namespace veldran
