#pragma once

#include <cstdint>
#include <vector>

#include "common/Random.h"
#include "common/RunConstants.h"
#include "receiver/CarrierDetection.h"
#include "run/RecordedRun.h"
#include "run/SimulationRun.h"
#include "settings/Settings.h"

namespace veldran {

// One run through the run sequence, keeping each frame's samples and what
// the receiver found for every carrier.
class LinkRun : private RunObserver {
 public:
  LinkRun(const Settings& accepted, RandomSource& source) : settings_(accepted), source_(source) {}

  void RunAllFrames() { SimulateWholeRun(settings_, source_, *this); }

  // What the receiver found for carrier h in frame f.
  const CarrierDetection& Found(int f, int h) const {
    return found_.at(static_cast<std::size_t>((f - 1) * CarrierCount + (h - 1)));
  }
  // The samples of frame f as synthesised.
  const SampleTable& FrameSamples(int f) const {
    return frames_.at(static_cast<std::size_t>(f - 1));
  }

 private:
  void FrameSynthesized(std::int16_t, const RunState& run) override {
    frames_.push_back(run.Samples);
  }
  void CarrierDetected(std::int16_t, std::int16_t, const RunState& run) override {
    found_.push_back(run.detection);
  }

  Settings settings_;
  RandomSource& source_;
  std::vector<SampleTable> frames_;
  std::vector<CarrierDetection> found_;
};

}  // namespace veldran
