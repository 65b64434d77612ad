#pragma once

#include <cstdint>

#include "common/Random.h"
#include "modem/CarrierTables.h"
#include "modem/FrameSynthesis.h"
#include "receiver/AnalysisTables.h"
#include "receiver/CarrierDetection.h"
#include "run/RunDecisions.h"
#include "run/RunTables.h"
#include "settings/Settings.h"

namespace veldran {

// What the run alone shows its observer at each moment, in the modem's own
// tables: the carriers' phases and steps, the frame's samples, the spectra
// and what the receiver found for the carrier just detected.
class RunState {
 public:
  explicit RunState(const RunTables& shared) : tables(shared), settings(shared.settings) {}

  const RunTables& tables;
  const Settings& settings;
  CarrierTables carriers;
  SampleTable Samples{"Samples"};
  Spectra spectra;
  CarrierDetection detection;
};

// Looks at the run as it goes: to draw it, record its values, or stop it
// early (the window was closed). Every call has a default that does
// nothing.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // Whether anything here reads the samples outside the analysis window. A
  // run that nobody watches computes only the window's samples.
  virtual bool ReadsEverySample() const { return true; }

  // The initial phases are set; the run is about to start its clock.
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

// The run alone, on its point's tables, with the generator seeded with
// `seed`: the initial phases, then frame by frame the symbol steps, the
// synthesis, the analysis and the detection of the 12 carriers, each
// reported to the observer. A broken range check throws its
// RangeViolation. Returns false when the observer stopped the run early.
bool SimulateSeededRun(const RunTables& tables, std::uint64_t seed, RunObserver& observer);

// The same with every draw taken from `random`, in the run's order.
bool SimulateRun(const RunTables& tables, RandomSource& random, RunObserver& observer);

// The run of `seed` alone as the statistics count it (only the window's
// samples computed): its decisions. A broken range check throws its
// RangeViolation. The same code as every lane of the counted runs.
RunDecisions DecideRun(const RunTables& tables, std::uint64_t seed);

}  // namespace veldran
