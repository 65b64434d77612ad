// The run's stages, once for every set of lanes (see LaneRegions.inc), with
// an entry point in each.
#include "lanes/LaneKernels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/Arithmetic.h"
#include "common/DrawBounds.h"
#include "common/Real.h"
#include "common/RunConstants.h"
#include "lanes/LaneTargets.h"
#include "modem/CarrierPhases.h"
#include "receiver/CarrierDetection.h"

#if VELDRAN_X86_LANES
#include <immintrin.h>
#endif

namespace veldran {

#define VELDRAN_LANE_BODY "lanes/LaneKernelEntry.inc"
#include "lanes/LaneRegions.inc"

namespace {

LaneBatch PortableBatch(LaneWidth width) {
  switch (width) {
    case LaneWidth::Two:
      return portable2::Decide;
    case LaneWidth::Four:
      return portable4::Decide;
    case LaneWidth::Eight:
      return portable8::Decide;
    case LaneWidth::Scalar:
    default:
      return nullptr;
  }
}

}  // namespace

LaneBatch BatchOf(LaneWidth width, LaneBuild build) {
#if VELDRAN_X86_LANES
  if (build == LaneBuild::ForProcessor) {
    switch (width) {
      case LaneWidth::Two:
        return sse2::Decide;
      case LaneWidth::Four:
        return avx2::Decide;
      case LaneWidth::Eight:
        return avx512::Decide;
      case LaneWidth::Scalar:
      default:
        return nullptr;
    }
  }
#else
  (void)build;
#endif
  return PortableBatch(width);
}

}  // namespace veldran
