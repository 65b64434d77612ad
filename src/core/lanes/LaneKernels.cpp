// The lane kernel, once for every instruction set (see LaneRegions.inc),
// with an entry point in each.
#include "lanes/LaneKernels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/Real.h"
#include "common/RunConstants.h"
#include "lanes/LaneDraws.h"
#include "lanes/LaneTables.h"
#include "lanes/LaneTargets.h"

#if VELDRAN_X86_LANES
#include <immintrin.h>
#endif

namespace veldran {

// LaneRegions.inc takes the body's path from this macro, so the define must come before the
// include.
#define VELDRAN_LANE_BODY "lanes/LaneKernelEntry.inc"
#include "lanes/LaneRegions.inc"

#if VELDRAN_X86_LANES
// Reads two seeds and writes two outcomes, so a shorter batch must be padded first, as DecideRuns
// does.
void DecideTwoLanes(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out) {
  sse2::Decide(tables, seeds, out);
}
void DecideFourLanes(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out) {
  avx2::Decide(tables, seeds, out);
}
// Call it only once ProcessorRuns accepts Eight, as BatchOf checks; on a lesser processor its
// AVX-512 instructions would fault.
void DecideEightLanes(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out) {
  avx512::Decide(tables, seeds, out);
}
#else
void DecideTwoLanes(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out) {
  plain::Decide(tables, seeds, out);
}
#endif

}  // namespace veldran
