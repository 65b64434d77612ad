#pragma once

#include <cstdint>
#include <vector>

#include "common/Random.h"
#include "common/RunConstants.h"
#include "modem/CarrierPhases.h"
#include "modem/FrameSynthesis.h"
#include "receiver/HarmonicAnalysis.h"
#include "run/tests/AsWrittenRun.h"
#include "settings/Settings.h"

namespace veldran {

// The transmitter's four frames, each analysed by the receiver as it comes,
// every term evaluated as the formulas are written: what the receiver sees
// of a run, without the run sequence. After RunAllFrames the tables
// (carriers, clock, spectra) hold what the frames left in them.
class TransmittedFrames {
 public:
  TransmittedFrames(const Settings& accepted, RandomSource& source)
      : settings_(accepted), random_(source) {
    InitCarrierPhases(settings_, random_, carriers_);
  }

  void RunAllFrames() {
    StartSampleClock(clock_);
    ClearSpectra(spectra_);
    for (std::int16_t f = 1; f <= FrameCount; ++f) {
      ModulateCarriers(settings_, random_, carriers_);
      SynthesizeFrame(carriers_, settings_, random_, clock_, samples_);
      frames_.push_back(samples_);
      AnalyzeFrame(f, settings_, samples_, clock_.SampleStep, spectra_);
    }
  }

  // The samples of frame f as synthesised.
  const SampleTable& FrameSamples(int f) const {
    return frames_.at(static_cast<std::size_t>(f - 1));
  }
  Real SampleStep() const { return clock_.SampleStep; }

  const CarrierTables& carriers() const { return carriers_; }
  const Spectra& spectra() const { return spectra_; }

 private:
  const Settings settings_;
  RandomSource& random_;
  CarrierTables carriers_;
  SampleClock clock_;
  SampleTable samples_{"Samples"};
  Spectra spectra_;
  std::vector<SampleTable> frames_;
};

}  // namespace veldran
