#include "run/SimulationRun.h"

#include "common/RunConstants.h"
#include "display/ReceiverPlots.h"
#include "display/ScreenFrame.h"
#include "display/SignalTrace.h"
#include "modem/CarrierPhases.h"
#include "receiver/HarmonicAnalysis.h"

namespace veldran {

namespace {

void RunFrame(std::int16_t f, RunState& run, Graphics& g, RunObserver& observer) {
  ModulateCarriers(run.settings, run.random, run.carriers);
  observer.CarriersModulated(f, run);
  SynthesizeFrame(run.carriers, run.settings, run.random, run.clock, run.Samples);
  observer.FrameSynthesized(f, run);
  PlotSignalTrace(f, run.Samples, run.settings, g);
  AnalyzeFrame(f, run.settings, run.Samples, run.clock, run.spectra);
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    DetectCarrier(f, h, run.spectra, run.carriers, run.settings, run.detection);
    observer.CarrierDetected(f, h, run);
    PlotCarrier(f, h, run.detection, g);
  }
}

}  // namespace

void PrepareRun(RunState& run) {
  InitCarrierPhases(run.settings, run.random, run.carriers);
}

bool DrawRun(RunState& run, Graphics& g, RunObserver& observer) {
  DrawScreenFrame(g);
  StartSampleClock(run.clock);
  ClearSpectra(run.spectra);
  for (std::int16_t f = 1; f <= FrameCount; ++f) {
    RunFrame(f, run, g, observer);
    if (!observer.FrameFinished(f)) {
      return false;
    }
  }
  DrawLabels(g);
  return true;
}

}  // namespace veldran
