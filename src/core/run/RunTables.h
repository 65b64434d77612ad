#pragma once

#include <array>
#include <utility>
#include <vector>

#include "modem/CarrierPhases.h"
#include "modem/FrameSynthesis.h"
#include "receiver/CarrierDetection.h"
#include "receiver/HarmonicAnalysis.h"
#include "settings/Settings.h"

namespace veldran {

// Everything of a run that depends on its settings and not on its draws: the
// cosines and sines of the clock angles of the four frames, of the phases the
// carriers can reach, of the analysis and correction angles and of the symbol
// steps. Made once per settings point, each value by the same function of the
// same argument as the stages take it, so a run that reads them gets the very
// bits it would compute; shared, read only, by every run of that point.
struct RunTables {
  explicit RunTables(const Settings& accepted);

  // The turn of a symbol step, looked up by its exact bits.
  StepTurn TurnOf(Real symbolStep) const;

  Settings settings;
  std::array<FrameClockTerms, FrameCount> clock;
  SymbolSteps steps;
  PhaseTermTable phases;
  AnalysisAngles analysis;
  std::vector<std::pair<Real, StepTurn>> turns;
};

}  // namespace veldran
