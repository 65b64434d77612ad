#pragma once

#include <cstdint>
#include <span>

#include "lanes/LaneKernels.h"
#include "lanes/LaneWidth.h"
#include "run/RunDecisions.h"
#include "run/RunTables.h"
#include "run/SimulationRun.h"

namespace veldran {

// The runs of `seeds`, their decisions written in the same order, `width`
// runs at a time in the lanes of that build; each lane is the run of its
// own seed, operation for operation, the same code as DecideRun (the
// scalar width runs them one by one). A run that breaks one of the run's
// checks throws the RangeViolation its run alone throws, for the first
// such seed. The processor's build must be of a width the processor runs.
void DecideRuns(const RunTables& tables, LaneWidth width, std::span<const std::uint64_t> seeds,
                std::span<RunDecisions> decisions, LaneBuild build = LaneBuild::ForProcessor);

}  // namespace veldran
