#include "lanes/LaneRuns.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace veldran {

namespace {

LaneBatch CheckedBatchOf(LaneWidth width, LaneBuild build) {
  if (build == LaneBuild::ForProcessor && !ProcessorRuns(width)) {
    throw std::invalid_argument("lanes of width " + std::string(NameOf(width)) +
                                " need an instruction set this processor lacks");
  }
  return BatchOf(width, build);
}

}  // namespace

void DecideRuns(const RunTables& tables, LaneWidth width, std::span<const std::uint64_t> seeds,
                std::span<RunDecisions> decisions, LaneBuild build) {
  if (decisions.size() < seeds.size()) {
    throw std::invalid_argument("fewer decisions than seeds");
  }
  const LaneBatch batch = CheckedBatchOf(width, build);
  if (batch == nullptr) {
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      decisions[i] = DecideRun(tables, seeds[i]);
    }
    return;
  }
  const auto lanes = static_cast<std::size_t>(width);
  std::array<std::uint64_t, 8> laneSeeds{};
  std::array<RunDecisions, 8> decided{};
  std::array<bool, 8> broken{};
  for (std::size_t first = 0; first < seeds.size(); first += lanes) {
    const std::size_t count = std::min(lanes, seeds.size() - first);
    // A short last batch fills its idle lanes with the last seed; their
    // outcome is not read.
    for (std::size_t l = 0; l < lanes; ++l) {
      laneSeeds[l] = seeds[first + std::min(l, count - 1)];
    }
    batch(tables, laneSeeds.data(), decided.data(), broken.data());
    for (std::size_t l = 0; l < count; ++l) {
      // A run that broke a check is run again alone, the same stages in one
      // lane, which throws the report of the check it broke first.
      decisions[first + l] = broken[l] ? DecideRun(tables, laneSeeds[l]) : decided[l];
    }
  }
}

}  // namespace veldran
