#pragma once

#include "display/Graphics.h"
#include "run/SimulationRun.h"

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

}  // namespace veldran
