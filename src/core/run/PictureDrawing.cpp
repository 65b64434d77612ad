/*
 * Passes four moments of a run to the display functions, all on one borrowed Graphics;
 * FrameFinished keeps its default, so drawing by itself does not stop a run.
 */
#include "run/PictureDrawing.h"

#include "display/ReceiverPlots.h"
#include "display/ScreenFrame.h"
#include "display/SignalTrace.h"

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

}  // namespace veldran
