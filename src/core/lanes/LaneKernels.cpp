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

LaneBatch BatchOf(LaneWidth width, LaneBuild build) {
  struct Built {
    LaneWidth width;
    LaneBatch forProcessor;
    LaneBatch portable;
  };
#if VELDRAN_X86_LANES
  static constexpr Built Batches[] = {{LaneWidth::Two, sse2::Decide, portable2::Decide},
                                      {LaneWidth::Four, avx2::Decide, portable4::Decide},
                                      {LaneWidth::Eight, avx512::Decide, portable8::Decide}};
#else
  static constexpr Built Batches[] = {{LaneWidth::Two, portable2::Decide, portable2::Decide},
                                      {LaneWidth::Four, portable4::Decide, portable4::Decide},
                                      {LaneWidth::Eight, portable8::Decide, portable8::Decide}};
#endif
  for (const Built& built : Batches) {
    if (built.width == width) {
      return build == LaneBuild::ForProcessor ? built.forProcessor : built.portable;
    }
  }
  return nullptr;  // the scalar width: the run alone
}

}  // namespace veldran
