#include "lanes/LaneRuns.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/Random.h"
#include "lanes/LaneKernels.h"
#include "run/SimulationRun.h"

namespace veldran {

namespace {

// Marks each decision of frames 2 ... 4 as the receiver makes it.
class DecisionMarks : public RunObserver {
 public:
  bool ReadsEverySample() const override { return false; }

  void CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) override {
    // A carrier that does not send is detected, and checked, but never
    // counted.
    const Settings& settings = run.settings;
    if (f < 2 || (settings.SoloHarmonic != 0 && HarmonicOf(h) != settings.SoloHarmonic)) {
      return;
    }
    const std::uint64_t bit = std::uint64_t{1} << DecisionBit(h, f);
    if (run.detection.AlignedMag > 0) {
      marks.placed |= bit;
      marks.wrong |= run.detection.ErrorFlag ? bit : 0;
    }
  }

  RunDecisions marks;
};

using Batch = void (*)(const LaneTables&, const std::uint64_t*, LaneOutcome*);

Batch BatchOf(LaneWidth width) {
  if (!ProcessorRuns(width)) {
    throw std::invalid_argument("lanes of width " + std::string(NameOf(width)) +
                                " need an instruction set this processor lacks");
  }
  switch (width) {
#if VELDRAN_X86_LANES
    case LaneWidth::Eight:
      return DecideEightLanes;
    case LaneWidth::Four:
      return DecideFourLanes;
#endif
    case LaneWidth::Two:
      return DecideTwoLanes;
    default:
      return nullptr;
  }
}

}  // namespace

RunDecisions DecideRun(const RunTables& tables, std::uint64_t seed) {
  SeededRandom random(seed);
  RunState run(tables, random);
  PrepareRun(run);
  DecisionMarks marks;
  SimulateRun(run, marks);
  return marks.marks;
}

void DecideRuns(const LaneTables& tables, LaneWidth width, std::span<const std::uint64_t> seeds,
                std::span<RunDecisions> decisions) {
  if (decisions.size() < seeds.size()) {
    throw std::invalid_argument("fewer decisions than seeds");
  }
  const Batch batch = BatchOf(width);
  if (batch == nullptr) {
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      decisions[i] = DecideRun(tables.run, seeds[i]);
    }
    return;
  }
  const auto lanes = static_cast<std::size_t>(width);
  std::array<std::uint64_t, 8> laneSeeds{};
  std::array<LaneOutcome, 8> outcomes{};
  for (std::size_t first = 0; first < seeds.size(); first += lanes) {
    const std::size_t count = std::min(lanes, seeds.size() - first);
    // A short last batch fills its idle lanes with the last seed; their
    // outcome is not read.
    for (std::size_t l = 0; l < lanes; ++l) {
      laneSeeds[l] = seeds[first + std::min(l, count - 1)];
    }
    batch(tables, laneSeeds.data(), outcomes.data());
    for (std::size_t l = 0; l < count; ++l) {
      // A run that broke a check is run again alone, which throws the report
      // of the check it broke first.
      decisions[first + l] =
          outcomes[l].broken ? DecideRun(tables.run, laneSeeds[l]) : outcomes[l].decisions;
    }
  }
}

}  // namespace veldran
