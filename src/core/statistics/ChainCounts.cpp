/*
 * Gathers error and decision counts of a chain of steps as running sums, so no single run has to
 * be kept. AddRun folds in one run and Add merges sums gathered elsewhere. Clusters and Paired
 * then repack them, unchanged, into the inputs of the interval statistics.
 */
#include "statistics/ChainCounts.h"

#include <stdexcept>

namespace veldran {

// Takes exactly one whole run per call, because squares and products are formed before summing.
// Runs with 2 and 3 errors give 4 + 9 = 13; passed as one run of 5 they would give 25.
void ChainCounts::AddRun(const std::array<std::uint64_t, ChainSteps>& errors,
                         const std::array<std::uint64_t, ChainSteps>& decided) {
  ++runs;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    StepSums& sums = steps[s];
    sums.errors += errors[s];
    sums.decided += decided[s];
    sums.errorSquares += errors[s] * errors[s];
    sums.errorsTimesDecided += errors[s] * decided[s];
    sums.decidedSquares += decided[s] * decided[s];
  }
  // Starts at 1 since a pair needs a step before it; pairs[0] joins steps 0 and 1.
  for (std::size_t s = 1; s < steps.size(); ++s) {
    StepPairSums& pair = pairs[s - 1];
    pair.errorsErrors += errors[s - 1] * errors[s];
    pair.errorsDecided += errors[s - 1] * decided[s];
    pair.decidedErrors += decided[s - 1] * errors[s];
    pair.decidedDecided += decided[s - 1] * decided[s];
  }
}

// Every field is a plain sum, so parts can be merged in any order, provided no run is in two of
// them.
void ChainCounts::Add(const ChainCounts& other) {
  runs += other.runs;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    StepSums& sums = steps[s];
    const StepSums& more = other.steps[s];
    sums.errors += more.errors;
    sums.decided += more.decided;
    sums.errorSquares += more.errorSquares;
    sums.errorsTimesDecided += more.errorsTimesDecided;
    sums.decidedSquares += more.decidedSquares;
  }
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    StepPairSums& pair = pairs[p];
    const StepPairSums& more = other.pairs[p];
    pair.errorsErrors += more.errorsErrors;
    pair.errorsDecided += more.errorsDecided;
    pair.decidedErrors += more.decidedErrors;
    pair.decidedDecided += more.decidedDecided;
  }
}

ClusterCounts ChainCounts::Clusters(std::size_t step) const {
  const StepSums& sums = steps.at(step);
  // Filled by position with four numbers of one type: decided goes before errors, and a swap would
  // still compile.
  return {runs, sums.decided, sums.errors, sums.errorSquares};
}

PairedCounts ChainCounts::Paired(std::size_t step) const {
  // Checked ahead of the indexing below, where step - 1 would wrap around for step 0.
  if (step == 0 || step >= steps.size()) {
    throw std::invalid_argument("the first step has no step before it");
  }
  const StepSums& a = steps[step - 1];
  const StepSums& b = steps[step];
  const StepPairSums& across = pairs[step - 1];
  PairedCounts counts;
  counts.runs = runs;
  counts.errorsA = a.errors;
  counts.decidedA = a.decided;
  counts.errorSquaresA = a.errorSquares;
  counts.errorsTimesDecidedA = a.errorsTimesDecided;
  counts.decidedSquaresA = a.decidedSquares;
  counts.errorsB = b.errors;
  counts.decidedB = b.decided;
  counts.errorSquaresB = b.errorSquares;
  counts.errorsTimesDecidedB = b.errorsTimesDecided;
  counts.decidedSquaresB = b.decidedSquares;
  counts.errorsAErrorsB = across.errorsErrors;
  // The mixed products are not interchangeable: this one is the earlier step's errors times the
  // later step's decisions.
  counts.errorsADecidedB = across.errorsDecided;
  counts.decidedAErrorsB = across.decidedErrors;
  counts.decidedADecidedB = across.decidedDecided;
  return counts;
}

}  // namespace veldran
