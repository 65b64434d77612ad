#include "lanes/LaneRuns.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace veldran {

namespace {

void CheckProcessorRuns(LaneWidth width, LaneBuild build) {
  if (build == LaneBuild::ForProcessor && !ProcessorRuns(width)) {
    throw std::invalid_argument("lanes of width " + std::string(NameOf(width)) +
                                " need an instruction set this processor lacks");
  }
}

// The runs of `seeds` through `batch`, `lanes` at a time (in every lane:
// batch(seeds, decisions, broken)), or one by one through `alone` for the
// scalar width (no lanes). A run that broke a check in its lane is run
// again alone, the same stages in one lane, which throws the report of the
// check it broke first.
template <typename Decisions, typename Batch, typename Alone>
void RunInBatches(std::size_t lanes, const Batch& batch, const Alone& alone,
                  std::span<const std::uint64_t> seeds, std::span<Decisions> decisions) {
  if (decisions.size() < seeds.size()) {
    throw std::invalid_argument("fewer decisions than seeds");
  }
  if (lanes == 0) {
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      decisions[i] = alone(seeds[i]);
    }
    return;
  }
  std::array<std::uint64_t, 8> laneSeeds{};
  std::array<Decisions, 8> decided{};
  std::array<bool, 8> broken{};
  for (std::size_t first = 0; first < seeds.size(); first += lanes) {
    const std::size_t count = std::min(lanes, seeds.size() - first);
    // A short last batch fills its idle lanes with the last seed; their
    // outcome is not read.
    for (std::size_t l = 0; l < lanes; ++l) {
      laneSeeds[l] = seeds[first + std::min(l, count - 1)];
    }
    batch(laneSeeds.data(), decided.data(), broken.data());
    for (std::size_t l = 0; l < count; ++l) {
      decisions[first + l] = broken[l] ? alone(laneSeeds[l]) : decided[l];
    }
  }
}

// The lanes of a batch, 0 without one (the scalar width).
template <typename Batch>
std::size_t LanesOf(Batch batch, LaneWidth width) {
  return batch == nullptr ? 0 : static_cast<std::size_t>(width);
}

}  // namespace

void DecideRuns(const RunTables& tables, LaneWidth width, std::span<const std::uint64_t> seeds,
                std::span<RunDecisions> decisions, LaneBuild build) {
  CheckProcessorRuns(width, build);
  const LaneBatch batch = BatchOf(width, build);
  RunInBatches<RunDecisions>(
      LanesOf(batch, width),
      [&](const std::uint64_t* laneSeeds, RunDecisions* decided, bool* broken) {
        batch(tables, laneSeeds, decided, broken);
      },
      [&](std::uint64_t seed) { return DecideRun(tables, seed); }, seeds, decisions);
}

void DecideChainRuns(const RunTables& tables, LaneWidth width, std::span<const std::uint64_t> seeds,
                     std::span<ChainDecisions> decisions, LaneBuild build) {
  CheckProcessorRuns(width, build);
  const ChainBatch batch = ChainBatchOf(width, build);
  RunInBatches<ChainDecisions>(
      LanesOf(batch, width),
      [&](const std::uint64_t* laneSeeds, ChainDecisions* decided, bool* broken) {
        batch(tables, laneSeeds, decided, broken);
      },
      [&](std::uint64_t seed) { return DecideChainRun(tables, seed); }, seeds, decisions);
}

}  // namespace veldran
