#pragma once

#include <cstdint>

#include "lanes/LaneWidth.h"
#include "run/RunDecisions.h"
#include "run/RunTables.h"

namespace veldran {

// Which build of a width's lanes: the one for the processor's instruction
// set (what the statistics count with), or the portable one of plain
// vectors, which runs on any processor (the lanes of targets without wider
// sets, and a width tested where the processor lacks it).
enum class LaneBuild { ForProcessor, Portable };

// The runs of seeds[0 ... L - 1] side by side in L lanes: each lane's
// decisions, and whether a check broke in it (the run must then be run
// again alone).
using LaneBatch = void (*)(const RunTables& tables, const std::uint64_t* seeds,
                           RunDecisions* decisions, bool* broken);

// The batch of L = 2, 4 or 8 lanes in that build; none for the scalar
// width. The processor's build of a width it lacks must not be called.
LaneBatch BatchOf(LaneWidth width, LaneBuild build);

}  // namespace veldran
