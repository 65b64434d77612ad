#pragma once

#include <cstdint>
#include <memory>

#include "common/Random.h"
#include "modem/CarrierTables.h"
#include "modem/FrameSynthesis.h"
#include "receiver/AnalysisTables.h"
#include "receiver/CarrierDetection.h"
#include "run/RunTables.h"
#include "settings/Settings.h"

namespace veldran {

// How a run takes the cosines and sines of its angles: from the tables made
// for its settings (what every program does), or each where it is needed, as
// the formulas are written (the reference the tables are checked against).
enum class Evaluation { FromTables, AsWritten };

// Everything one run computes. It lives for the whole run; each stage reads
// and writes only its own parts of it.
class RunState {
 public:
  // A run of its own: its tables are made here.
  RunState(const Settings& accepted, RandomSource& source);
  // One of many runs of the same settings, sharing their tables.
  RunState(const RunTables& shared, RandomSource& source);

 private:
  std::unique_ptr<const RunTables> ownTables_;

 public:
  const RunTables& tables;
  const Settings settings;
  RandomSource& random;
  Evaluation evaluation = Evaluation::FromTables;
  CarrierTables carriers;
  SampleClock clock;
  SampleTable Samples{"Samples"};
  Spectra spectra;
  CarrierDetection detection;
};

// Looks at the run as it goes: to draw it, record its values, count its
// decisions, or stop it early (the window was closed). Every call has a
// default that does nothing.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // Whether anything here reads the samples outside the analysis window. A
  // run that nobody watches computes only the window's samples.
  virtual bool ReadsEverySample() const { return true; }

  // The run is about to start its clock.
  virtual void RunStarts(const RunState& /*run*/) {}
  // The frame's carriers have taken their symbol steps.
  virtual void CarriersModulated(std::int16_t /*f*/, const RunState& /*run*/) {}
  // The frame's samples are synthesised.
  virtual void FrameSynthesized(std::int16_t /*f*/, const RunState& /*run*/) {}
  // Carrier h of frame f is detected.
  virtual void CarrierDetected(std::int16_t /*f*/, std::int16_t /*h*/, const RunState& /*run*/) {}
  // Frame f is done. Returning false ends the run before the next frame.
  virtual bool FrameFinished(std::int16_t /*f*/) { return true; }
  // The four frames are done.
  virtual void RunEnds(const RunState& /*run*/) {}
};

// Tells two observers of every moment, the first before the second. The run
// goes on only while both say so.
class ObserverPair : public RunObserver {
 public:
  ObserverPair(RunObserver& first, RunObserver& second) : first_(first), second_(second) {}

  bool ReadsEverySample() const override;
  void RunStarts(const RunState& run) override;
  void CarriersModulated(std::int16_t f, const RunState& run) override;
  void FrameSynthesized(std::int16_t f, const RunState& run) override;
  void CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) override;
  bool FrameFinished(std::int16_t f) override;
  void RunEnds(const RunState& run) override;

 private:
  RunObserver& first_;
  RunObserver& second_;
};

// The set-up after the settings are accepted and the generator is seeded:
// the initial carrier phases (the first draws of the run).
void PrepareRun(RunState& run);

// The run: starts the clock, clears the spectra, then frame by frame the
// symbol steps, the synthesis, the analysis and the detection of the 12
// carriers, reporting each to the observer. Returns false when the observer
// stopped the run early.
bool SimulateRun(RunState& run, RunObserver& observer);

}  // namespace veldran
