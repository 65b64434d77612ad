#pragma once

#include <cstdint>

#include "common/Random.h"
#include "run/RunRecorder.h"
#include "run/RunTables.h"
#include "run/SimulationRun.h"
#include "settings/Settings.h"

namespace veldran {

// One whole run on the given generator, with no picture, on tables made
// for it: its initial phases, then the run sequence told to the observer.
// Returns false when the observer stopped the run early.
bool SimulateWholeRun(const Settings& settings, RandomSource& random, RunObserver& observer);

// The same on a fresh generator seeded with seed: the run every program makes
// from these settings and this seed, value for value.
bool SimulateSeededRun(const Settings& settings, std::uint64_t seed, RunObserver& observer);

// One whole run as every program makes it from its settings and its seed,
// without its picture: every value it computed.
struct RecordedRun {
  Settings settings;
  std::uint64_t seed = 0;
  RunRecorder recorder;
  // False when the watching observer stopped the run before its end: the
  // values are then incomplete.
  bool finished = false;
};

// Seeds a fresh generator, prepares a fresh run state and runs it to its end,
// recording its values: the same values, bit for bit, that DrawSeededRun
// records with its picture.
RecordedRun RecordSeededRun(const Settings& settings, std::uint64_t seed);

// The same, with another observer watching the run as it goes (after the
// recorder at every moment); it may stop the run early.
RecordedRun RecordSeededRun(const Settings& settings, std::uint64_t seed, RunObserver& watch);

}  // namespace veldran
