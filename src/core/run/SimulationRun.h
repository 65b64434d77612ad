#pragma once

#include <cstdint>

#include "common/Random.h"
#include "display/Graphics.h"
#include "modem/CarrierTables.h"
#include "modem/FrameSynthesis.h"
#include "receiver/AnalysisTables.h"
#include "receiver/CarrierDetection.h"
#include "settings/Settings.h"

namespace veldran {

// Everything one run computes. It lives for the whole run; each stage reads
// and writes only its own parts of it.
struct RunState {
  explicit RunState(const Settings& accepted, RandomSource& source)
      : settings(accepted), random(source) {}

  const Settings settings;
  RandomSource& random;
  CarrierTables carriers;
  SampleClock clock;
  SampleTable Samples{"Samples"};
  Spectra spectra;
  CarrierDetection detection;
};

// Looks at the run as it goes: to record its values, or to stop it early
// (the window was closed). Every call has a default that does nothing.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // The frame's carriers have taken their symbol steps.
  virtual void CarriersModulated(std::int16_t /*f*/, const RunState& /*run*/) {}
  // The frame's samples are synthesised.
  virtual void FrameSynthesized(std::int16_t /*f*/, const RunState& /*run*/) {}
  // Carrier h of frame f is detected (and about to be plotted).
  virtual void CarrierDetected(std::int16_t /*f*/, std::int16_t /*h*/, const RunState& /*run*/) {}
  // Frame f is drawn. Returning false ends the run before the next frame.
  virtual bool FrameFinished(std::int16_t /*f*/) { return true; }
};

// The set-up after the settings are accepted and the generator is seeded:
// the initial carrier phases (the first draws of the run).
void PrepareRun(RunState& run);

// Draws the screen frame, simulates and plots the four frames and writes the
// labels. Returns false when the observer stopped the run early.
bool DrawRun(RunState& run, Graphics& g, RunObserver& observer);

}  // namespace veldran
