#include "statistics/PointRun.h"

#include "common/Random.h"
#include "run/SimulationRun.h"

namespace veldran {

namespace {

// Counts each decision of frames 2 ... 4 as the receiver makes it.
class DecisionCounter : public RunObserver {
 public:
  explicit DecisionCounter(DecisionCounts& counts) : counts_(counts) {}

  // Only the decisions are looked at, so only the window's samples are made.
  bool ReadsEverySample() const override { return false; }

  void CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) override {
    if (f < FirstDecidedFrame || !Transmits(run.settings, h)) {
      return;
    }
    const auto carrier = static_cast<std::size_t>(h - 1);
    const auto frame = static_cast<std::size_t>(f - FirstDecidedFrame);
    if (HasPlanePoint(run.detection)) {
      ++counts_.decided[carrier][frame];
      counts_.errors[carrier][frame] += run.detection.ErrorFlag ? 1 : 0;
    } else {
      ++counts_.unplaced[carrier][frame];
    }
  }

 private:
  DecisionCounts& counts_;
};

}  // namespace

PointRun::PointRun(const Settings& settings) : tables_(settings) {}

void PointRun::Count(std::uint64_t seed, DecisionCounts& counts) const {
  SeededRandom random(seed);
  RunState run(tables_, random);
  PrepareRun(run);
  DecisionCounter counter(counts);
  SimulateRun(run, counter);
}

}  // namespace veldran
