// The run's stages, once for every set of lanes (see LaneRegions.inc), with
// an entry point in each.
#include "lanes/LaneKernels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

#if VELDRAN_X86_LANES
#include <immintrin.h>
#endif

namespace veldran {

// Has to be defined ahead of the include below, since an included file sees only the macros set
// before it.
#define VELDRAN_LANE_BODY "lanes/LaneKernelEntry.inc"
#include "lanes/LaneRegions.inc"

namespace {

// One row of a table: the two builds of a width. Both must decide as many runs per call as the
// width says, because DecideRuns steps through its seeds by that number.
template <typename Batch>
struct Built {
  LaneWidth width;
  Batch forProcessor;
  Batch portable;
};

// The reference to an array lets N follow from the table, so a row can be added without a count to
// keep. Batch must be a pointer type for the null result.
template <typename Batch, std::size_t N>
Batch Find(const Built<Batch> (&batches)[N], LaneWidth width, LaneBuild build) {
  for (const Built<Batch>& built : batches) {
    if (built.width == width) {
      return build == LaneBuild::ForProcessor ? built.forProcessor : built.portable;
    }
  }
  return nullptr;  // the scalar width: the run alone
}

}  // namespace

// Doesn't ask what the processor has: the caller checks ProcessorRuns first, as CheckedBatchOf
// does. On x86-64, Four gives avx2::Decide for the processor and portable4::Decide otherwise.
LaneBatch BatchOf(LaneWidth width, LaneBuild build) {
#if VELDRAN_X86_LANES
  // Taking a function's address runs none of its instructions, so the table may name sets the
  // processor lacks.
  static constexpr Built<LaneBatch> Batches[] = {
      {LaneWidth::Two, sse2::Decide, portable2::Decide},
      {LaneWidth::Four, avx2::Decide, portable4::Decide},
      {LaneWidth::Eight, avx512::Decide, portable8::Decide}};
#else
  // Both columns are the same here, so the build asked for makes no difference.
  static constexpr Built<LaneBatch> Batches[] = {
      {LaneWidth::Two, portable2::Decide, portable2::Decide},
      {LaneWidth::Four, portable4::Decide, portable4::Decide},
      {LaneWidth::Eight, portable8::Decide, portable8::Decide}};
#endif
  return Find(Batches, width, build);
}

// Keep the widths in step with BatchOf, or a width could have one kind of batch and null for the
// other.
ChainBatch ChainBatchOf(LaneWidth width, LaneBuild build) {
#if VELDRAN_X86_LANES
  static constexpr Built<ChainBatch> Batches[] = {
      {LaneWidth::Two, sse2::DecideChain, portable2::DecideChain},
      {LaneWidth::Four, avx2::DecideChain, portable4::DecideChain},
      {LaneWidth::Eight, avx512::DecideChain, portable8::DecideChain}};
#else
  static constexpr Built<ChainBatch> Batches[] = {
      {LaneWidth::Two, portable2::DecideChain, portable2::DecideChain},
      {LaneWidth::Four, portable4::DecideChain, portable4::DecideChain},
      {LaneWidth::Eight, portable8::DecideChain, portable8::DecideChain}};
#endif
  return Find(Batches, width, build);
}

}  // namespace veldran
