#pragma once

#include <array>
#include <cstdint>

#include "run/RunDecisions.h"
#include "statistics/DesignEffect.h"
#include "statistics/PairedRatio.h"

namespace veldran {

// A step's sums over runs: its errors e and decisions d of each run, and
// e^2, e d and d^2. They add up over blocks and shards like every other
// count.
struct StepSums {
  std::uint64_t errors = 0;
  std::uint64_t decided = 0;
  std::uint64_t errorSquares = 0;
  std::uint64_t errorsTimesDecided = 0;
  std::uint64_t decidedSquares = 0;

  friend bool operator==(const StepSums&, const StepSums&) = default;
};

// The sums across a step and the one before it (a the one before, b the
// step), run by run: e e', e d', d e' and d d'.
struct StepPairSums {
  std::uint64_t errorsErrors = 0;
  std::uint64_t errorsDecided = 0;
  std::uint64_t decidedErrors = 0;
  std::uint64_t decidedDecided = 0;

  friend bool operator==(const StepPairSums&, const StepPairSums&) = default;
};

// What the chain of five models (ModelChain) counted on the same runs:
// each step's sums and each neighbouring pair's, enough for every step's
// rate with its runs as clusters and for the ratio of each step to the one
// before with its paired interval (statistics/PairedRatio.h).
struct ChainCounts {
  std::uint64_t runs = 0;
  std::array<StepSums, ChainSteps> steps{};
  std::array<StepPairSums, ChainSteps - 1> pairs{};  // [s - 1]: steps s - 1 and s

  // One run: each step's errors and decisions.
  void AddRun(const std::array<std::uint64_t, ChainSteps>& errors,
              const std::array<std::uint64_t, ChainSteps>& decided);
  void Add(const ChainCounts& other);

  // Step s's runs as clusters of its decisions.
  ClusterCounts Clusters(std::size_t step) const;
  // Step s (1 ... 4, model b) against step s - 1 (model a).
  PairedCounts Paired(std::size_t step) const;

  friend bool operator==(const ChainCounts&, const ChainCounts&) = default;
};

}  // namespace veldran
