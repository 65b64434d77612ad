/*
 * Scalar entry points to the phase decision rules: the lane code is built here for one lane, and
 * the two deciders forward to it with a bound the caller computes beforehand.
 */
#include "common/DecisionSectors.h"

#include <stdexcept>
#include <type_traits>

#include "common/Trigonometry.h"

namespace veldran {

// One lane: the decisions of the run alone.
namespace one_lane {
constexpr int L = 1;
#include "common/LaneScalars.inc"
#include "common/PortableLanes.inc"

// The lane code, after the set.
#include "common/DecisionSectorsLanes.inc"
}  // namespace one_lane

Real HalfSpacingCosine(int pskOrder) {
  switch (pskOrder) {
    case 2:
      // A literal zero, because the cosine of a rounded Pi / 2 need not be exactly 0 and the rule
      // would no longer be a pure sign test.
      return 0.0;
    case 4:
      return Cos(Pi / 4.0);
    case 8:
      return Cos(Pi / 8.0);
    default:
      throw std::invalid_argument("the phase states are 2, 4 or 8");
  }
}

Real RoundedPointBound(int pskOrder) {
  const Real halfSpacing = HalfSpacingCosine(pskOrder);
  // The margin is relative to the bound, so for M = 2 it vanishes and the bound stays 0.
  return halfSpacing - halfSpacing * EdgeTolerance;
}

bool OutsideSector(std::int16_t pskOrder, Real re, Real magnitude, Real halfSpacing) {
  // The lane code's result is a number, and any nonzero value counts as true.
  return one_lane::lanemath::OutsideSector(pskOrder, re, magnitude, halfSpacing) != 0;
}

bool IdealSymbolError(std::int16_t pskOrder, Real dot, Real cross, Real turnCosine, Real turnSine,
                      Real halfSpacing) {
  return one_lane::lanemath::IdealSymbolError(pskOrder, dot, cross, turnCosine, turnSine,
                                              halfSpacing) != 0;
}

}  // namespace veldran
