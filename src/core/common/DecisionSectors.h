#pragma once

#include <cstdint>

#include "common/Real.h"

// The decision rules beside the thresholds of the modem's own detector,
// which compares the aligned point's cosine with 0.707 (M = 4) and 0.925
// (M = 8):
//  - exact sectors: the same rounded plane point, compared with the exact
//    half-spacing of the M phases, cos(pi / M);
//  - ideal: the unrounded comparison values, turned back by the step sent
//    and compared with the exact half-spacing: an error exactly when
//    another of the M phases is nearer than the one sent, the textbook
//    differential detector.
namespace veldran {

// cos(pi / M) for M = 2, 4 and 8, the cosine of half the angle between
// neighbouring phases: 0 for M = 2 (exactly; the rule is then the sign of
// the real part), Cos(Pi / 4) and Cos(Pi / 8) from our own cosine, the
// doubles nearest cos(pi/4) and cos(pi/8). Any other M is an
// std::invalid_argument.
Real HalfSpacingCosine(int pskOrder);

// Whether the aligned point (re, magnitude) lies outside the sector of the
// symbol sent: for M = 2 re < 0, otherwise re / magnitude < halfSpacing, as
// the modem's detector compares. A point on a sector's edge is no error,
// and neither is the point 0 (0 / 0 compares false): a tie between phases
// goes to the symbol sent.
bool OutsideSector(std::int16_t pskOrder, Real re, Real magnitude, Real halfSpacing);

// The ideal decision on the unrounded comparison values of a carrier with
// the previous frame, dot and cross as the detector forms them before it
// rounds them, and the turn of the step sent (its cosine and sine). The
// point is turned back as the detector turns its rounded one,
//
//   re = dot cos - cross sin,   im = cross cos + dot sin,
//   magnitude = sqrt(re re + im im),
//
// and is an error when OutsideSector(M, re, magnitude, HalfSpacingCosine(M))
// (passed in as halfSpacing, made once). Every carrier is decided.
bool IdealSymbolError(std::int16_t pskOrder, Real dot, Real cross, Real turnCosine, Real turnSine,
                      Real halfSpacing);

// Both in every lane of a lane set: common/DecisionSectorsLanes.inc.

}  // namespace veldran
