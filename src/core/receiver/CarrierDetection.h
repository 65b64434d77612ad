#pragma once

#include <cstdint>

#include "common/CheckedTable.h"
#include "common/Real.h"
#include "common/RunConstants.h"
#include "receiver/AnalysisTables.h"

namespace veldran {

// The analysis pair of a carrier is taken SpectrumScale times, so that an
// undisturbed carrier over a full window has the amplitude 25 and the dot
// value 625.
inline constexpr Real SpectrumScale = 100;
// The dot and cross values are shown in steps of PlaneQuantum: 625
// becomes 12; the plane point is twice that.
inline constexpr std::int32_t PlaneQuantum = 50;
inline constexpr std::int32_t PlaneScale = 2;
// The decision: a point turned back by the step sent is right when it lies
// on the positive side (M = 2), or when the cosine of its angle reaches the
// sector's bound (M = 4 and 8).
inline constexpr Real SectorCosine4 = 0.707;
inline constexpr Real SectorCosine8 = 0.925;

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

// Whether a decision has a point on the phase plane, and is then right or
// wrong; one without is counted as unplaced.
inline bool HasPlanePoint(const CarrierDetection& detection) {
  return detection.AlignedMag > 0;
}

// cos and sin of the symbol step a carrier was sent, by which its plane
// point is turned back.
struct StepTurn {
  Real cosine = 1.0;
  Real sine = 0.0;
};
StepTurn StepTurnOf(Real symbolStep);

}  // namespace veldran
