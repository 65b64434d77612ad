/*
 * Merges decision counts by adding their tables cell by cell, and sums the error table over
 * carriers and frames into one total.
 */
#include "statistics/DecisionCounts.h"

namespace veldran {

namespace {

// Both tables share one fixed-size type, so the bounds of sum also fit part.
void AddTable(DecisionCounts::Table& sum, const DecisionCounts::Table& part) {
  for (std::size_t c = 0; c < sum.size(); ++c) {
    for (std::size_t f = 0; f < sum[c].size(); ++f) {
      sum[c][f] += part[c][f];
    }
  }
}

}  // namespace

void DecisionCounts::Add(const DecisionCounts& other) {
  AddTable(decided, other.decided);
  AddTable(errors, other.errors);
  AddTable(unplaced, other.unplaced);
}

std::uint64_t DecisionCounts::TotalErrors() const {
  std::uint64_t total = 0;
  for (const auto& carrier : errors) {
    for (const std::uint64_t count : carrier) {
      total += count;
    }
  }
  return total;
}

}  // namespace veldran
