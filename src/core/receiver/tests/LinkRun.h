#pragma once

#include <cstdint>
#include <vector>

#include "common/Random.h"
#include "common/RunConstants.h"
#include "modem/CarrierPhases.h"
#include "modem/CarrierTables.h"
#include "modem/FrameSynthesis.h"
#include "receiver/AnalysisTables.h"
#include "receiver/CarrierDetection.h"
#include "receiver/HarmonicAnalysis.h"
#include "settings/Settings.h"

namespace veldran {

// The transmitter and the receiver of one run, through the real stages in
// the run's order, keeping what the receiver found for every carrier.
struct LinkRun {
  LinkRun(const Settings& accepted, RandomSource& source) : settings(accepted), random(source) {
    InitCarrierPhases(settings, random, carriers);
    StartSampleClock(clock);
    ClearSpectra(spectra);
  }

  void Transmit() {
    ModulateCarriers(settings, random, carriers);
    SynthesizeFrame(carriers, settings, random, clock, Samples);
  }

  void Receive(std::int16_t f) {
    AnalyzeFrame(f, settings, Samples, clock, spectra);
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      DetectCarrier(f, h, spectra, carriers, settings, detection);
      found.push_back(detection);
    }
  }

  void RunAllFrames() {
    for (std::int16_t f = 1; f <= FrameCount; ++f) {
      Transmit();
      Receive(f);
    }
  }

  // What the receiver found for carrier h in frame f.
  const CarrierDetection& Found(int f, int h) const {
    return found.at(static_cast<std::size_t>((f - 1) * CarrierCount + (h - 1)));
  }

  Settings settings;
  RandomSource& random;
  CarrierTables carriers;
  SampleClock clock;
  SampleTable Samples{"Samples"};
  Spectra spectra;
  CarrierDetection detection;
  std::vector<CarrierDetection> found;
};

}  // namespace veldran
