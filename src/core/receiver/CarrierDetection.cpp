#include "receiver/CarrierDetection.h"

#include <cmath>

#include "common/Arithmetic.h"

namespace veldran {

namespace {

void ScaleSpectra(std::int16_t f, std::int16_t k, const Spectra& spectra, CarrierDetection& d) {
  const Real scale = 100;
  d.ScaledRe[f] = scale * spectra.SpecRe.At(k, f);
  if (f > 1) {
    d.ScaledRe[f - 1] = scale * spectra.SpecRe.At(k, f - 1);
  }
  d.ScaledIm[f] = scale * spectra.SpecIm.At(k, f);
  if (f > 1) {
    d.ScaledIm[f - 1] = scale * spectra.SpecIm.At(k, f - 1);
  }
}

// Z_f times the conjugate of Z_(f-1), rounded and divided by 50.
void CompareWithPreviousFrame(std::int16_t f, CarrierDetection& d) {
  const Real dot = d.ScaledRe[f] * d.ScaledRe[f - 1] + d.ScaledIm[f] * d.ScaledIm[f - 1];
  d.DotQ = Round(dot) / 50;
  d.PlaneX = Narrow16(2 * d.DotQ, "PlaneX");
  const Real cross = d.ScaledRe[f] * d.ScaledIm[f - 1] - d.ScaledIm[f] * d.ScaledRe[f - 1];
  d.CrossQ = Round(cross) / 50;
  d.PlaneY = Narrow16(2 * d.CrossQ, "PlaneY");
}

// Turns the plane point by the step sent, so that a correct symbol lies on
// the positive real axis.
void AlignWithSentSymbol(Real s, CarrierDetection& d) {
  const Real x = d.PlaneX;
  const Real y = d.PlaneY;
  d.AlignedRe = x * std::cos(s) - y * std::sin(s);
  d.AlignedIm = y * std::cos(s) + x * std::sin(s);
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

void DetectCarrier(std::int16_t f, std::int16_t h, const Spectra& spectra,
                   const CarrierTables& carriers, const Settings& settings,
                   CarrierDetection& detection) {
  ScaleSpectra(f, HarmonicOf(h), spectra, detection);
  detection.Amplitude = std::sqrt(detection.ScaledRe[f] * detection.ScaledRe[f] +
                                  detection.ScaledIm[f] * detection.ScaledIm[f]);
  if (f == 1) {
    return;
  }
  CompareWithPreviousFrame(f, detection);
  AlignWithSentSymbol(carriers.SymbolStep[h], detection);
  detection.ErrorFlag = false;
  if (detection.AlignedMag > 0) {
    detection.ErrorFlag =
        IsSymbolError(settings.PskOrder, detection.AlignedRe, detection.AlignedMag);
  }
}

}  // namespace veldran
