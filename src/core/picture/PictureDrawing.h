#pragma once

#include "raster/Graphics.h"
#include "run/SimulationRun.h"
#include "settings/Settings.h"

namespace veldran {

// Draws the run as it goes: the screen frame before the clock starts, each
// frame's signal trace once it is synthesised, each carrier's plots once it is
// detected, and the labels when the run is complete.
class PictureDrawing : public RunObserver {
 public:
  explicit PictureDrawing(Graphics& g) : g_(g) {}

  void RunStarts(const RunState& run) override;
  void FrameSynthesized(std::int16_t f, const RunState& run) override;
  void CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) override;
  void RunEnds(const RunState& run) override;

 private:
  Graphics& g_;
};

// The run of these settings and this seed drawn as it goes: the screen
// frame before it, the signal trace of each frame, the plots of each
// carrier, the labels after it, with the observer told of each moment
// before it is drawn. Returns false when the observer stopped the run
// early.
bool DrawRun(const Settings& settings, std::uint64_t seed, Graphics& g, RunObserver& observer);

}  // namespace veldran
