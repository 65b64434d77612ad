#pragma once

#include <cstdint>

#include "common/CheckedTable.h"
#include "common/Real.h"
#include "common/RunConstants.h"
#include "receiver/AnalysisTables.h"

namespace veldran {

// What the receiver found for the carrier being processed; the next carrier
// overwrites it. The comparison values are meaningful from frame 2 on.
struct CarrierDetection {
  CheckedTable<Real, 1, FrameCount> ScaledRe{"ScaledRe"};
  CheckedTable<Real, 1, FrameCount> ScaledIm{"ScaledIm"};
  Real Amplitude = 0.0;
  std::int32_t DotQ = 0;
  std::int32_t CrossQ = 0;
  std::int16_t PlaneX = 0;
  std::int16_t PlaneY = 0;
  Real AlignedRe = 0.0;
  Real AlignedIm = 0.0;
  Real AlignedMag = 0.0;
  bool ErrorFlag = false;
};

// cos and sin of the symbol step a carrier was sent, by which its plane
// point is turned back.
struct StepTurn {
  Real cosine = 1.0;
  Real sine = 0.0;
};
StepTurn StepTurnOf(Real symbolStep);

// Carrier h in frame f: its amplitude; from frame 2 on its comparison with
// the previous frame (dot and cross value, quantised), its phase-plane point,
// and whether that point, turned back by the step sent, falls outside the
// decision sector of PskOrder.
void DetectCarrier(std::int16_t f, std::int16_t h, const Spectra& spectra, StepTurn sent,
                   std::int16_t pskOrder, CarrierDetection& detection);

// The same, with the turn taken from the step itself.
void DetectCarrier(std::int16_t f, std::int16_t h, const Spectra& spectra, Real symbolStep,
                   std::int16_t pskOrder, CarrierDetection& detection);

// The decision alone: is the aligned point outside the accepted sector?
// Only asked for a point that is not zero.
bool IsSymbolError(std::int16_t pskOrder, Real alignedRe, Real alignedMag);

}  // namespace veldran
