#pragma once

#include <cstdint>

#include "lanes/LaneRuns.h"
#include "lanes/LaneTables.h"
#include "lanes/LaneTargets.h"

namespace veldran {

// What one lane of a batch found.
struct LaneOutcome {
  RunDecisions decisions;
  bool broken = false;  // a check failed: the run must be replayed alone
};

// The runs of seeds[0 ... n - 1] side by side, n = 2, 4 or 8, each built
// for its instruction set.
void DecideTwoLanes(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out);
#if VELDRAN_X86_LANES
void DecideFourLanes(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out);
void DecideEightLanes(const LaneTables& tables, const std::uint64_t* seeds, LaneOutcome* out);
#endif

}  // namespace veldran
