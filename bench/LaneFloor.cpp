/*
 * Adds up the floor's work over the seeds, one group of lanes at a time, each group going to the
 * FloorSum built for the chosen width.
 */
#include "LaneFloor.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <stdexcept>

#include "common/Arithmetic.h"
#include "common/DecisionSectors.h"
#include "common/DrawBounds.h"
#include "common/Elementary.h"
#include "common/NoiseScales.h"
#include "common/NormalDraw.h"
#include "common/Real.h"
#include "common/RunConstants.h"
#include "lanes/LaneTargets.h"
#include "modem/CarrierPhases.h"
#include "receiver/CarrierDetection.h"
#include "run/RunDecisions.h"
#include "run/RunTables.h"

#if VELDRAN_X86_LANES
#include <immintrin.h>
#endif

namespace veldran {

// Has to be defined before the include below, which builds the lane code from the body named here.
#define VELDRAN_LANE_BODY "LaneFloor.inc"
#include "lanes/LaneRegions.inc"

namespace bench {

double FloorRuns(LaneWidth width, const FloorTerms& terms, std::span<const std::uint64_t> seeds) {
  double sum = 0.0;
  // The enumerator's value doubles as the stride through the seeds.
  const auto lanes = static_cast<std::size_t>(width);
  // Takes whole groups only: 10 seeds in lanes of 4 start groups at 0 and 4, and the last two are
  // not run.
  for (std::size_t first = 0; first + lanes <= seeds.size(); first += lanes) {
    switch (width) {
#if VELDRAN_X86_LANES
      case LaneWidth::Eight:
        sum += avx512::FloorSum(terms, &seeds[first]);
        break;
      case LaneWidth::Four:
        sum += avx2::FloorSum(terms, &seeds[first]);
        break;
      case LaneWidth::Two:
        sum += sse2::FloorSum(terms, &seeds[first]);
        break;
#else
      case LaneWidth::Two:
        sum += portable2::FloorSum(terms, &seeds[first]);
        break;
#endif
      // Without the x86 lanes, widths 4 and 8 end here too; with fewer seeds than one group the
      // switch is not reached, so nothing is thrown and the sum is 0.
      default:
        throw std::invalid_argument("the floor runs in lanes of 2, 4 or 8");
    }
  }
  return sum;
}

}  // namespace bench
}  // namespace veldran
