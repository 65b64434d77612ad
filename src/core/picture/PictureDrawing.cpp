/*
 * Turns the moments of a run into drawing calls on one Graphics. DrawRun pairs this drawing with
 * the caller's observer and lets the simulation drive both.
 */
#include "picture/PictureDrawing.h"

#include "picture/ReceiverPlots.h"
#include "picture/ScreenFrame.h"
#include "picture/SignalTrace.h"
#include "run/RecordedRun.h"

namespace veldran {

void PictureDrawing::RunStarts(const RunState& /*run*/) {
  DrawScreenFrame(g_);
}

void PictureDrawing::FrameSynthesized(std::int16_t f, const RunState& run) {
  PlotSignalTrace(f, run.Samples, run.settings, g_);
}

void PictureDrawing::CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) {
  PlotCarrier(f, h, run.detection, g_);
}

void PictureDrawing::RunEnds(const RunState& /*run*/) {
  DrawLabels(g_);
}

bool DrawRun(const Settings& settings, std::uint64_t seed, Graphics& g, RunObserver& observer) {
  PictureDrawing drawing(g);
  // The caller's observer goes first in the pair, so it is told before the drawing.
  ObserverPair both(observer, drawing);
  return SimulateSeededRun(settings, seed, both);
}

}  // namespace veldran
