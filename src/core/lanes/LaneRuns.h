#pragma once

#include <cstdint>
#include <span>

#include "lanes/LaneTables.h"
#include "lanes/LaneWidth.h"
#include "run/RunTables.h"

namespace veldran {

// The decisions of one counted run, carrier h of frame f (2 ... 4) at bit
// DecisionBit(h, f): whether it has a point on the phase plane, and whether
// that point is marked as an error. Only the carriers that send are marked.
struct RunDecisions {
  std::uint64_t placed = 0;
  std::uint64_t wrong = 0;

  friend bool operator==(const RunDecisions&, const RunDecisions&) = default;
};

constexpr int DecisionBit(std::int16_t h, std::int16_t f) {
  return 3 * (h - 1) + (f - 2);
}

// The run of `seed` as the statistics count it (nobody watches the samples
// outside the window), one run at a time: the reference for the lanes.
RunDecisions DecideRun(const RunTables& tables, std::uint64_t seed);

// The runs of `seeds`, their decisions written in the same order, `width`
// runs at a time; each lane is the run of its own seed, operation for
// operation. A run that breaks one of the run's checks throws the
// RangeViolation its run alone would throw, for the first such seed.
// `width` must be one the processor runs.
void DecideRuns(const LaneTables& tables, LaneWidth width, std::span<const std::uint64_t> seeds,
                std::span<RunDecisions> decisions);

}  // namespace veldran
