/*
 * Makes a whole run from settings, building its tables afresh on each call. The seeded recording
 * hands every event to a recorder and a watching observer; without a watch, a bare RunObserver
 * takes that place.
 */
#include "run/RecordedRun.h"

namespace veldran {

bool SimulateWholeRun(const Settings& settings, RandomSource& random, RunObserver& observer) {
  const RunTables tables(settings);
  return SimulateRun(tables, random, observer);
}

bool SimulateSeededRun(const Settings& settings, std::uint64_t seed, RunObserver& observer) {
  const RunTables tables(settings);
  return SimulateSeededRun(tables, seed, observer);
}

RecordedRun RecordSeededRun(const Settings& settings, std::uint64_t seed) {
  RunObserver nobody;
  return RecordSeededRun(settings, seed, nobody);
}

RecordedRun RecordSeededRun(const Settings& settings, std::uint64_t seed, RunObserver& watch) {
  RecordedRun recorded;
  recorded.settings = settings;
  recorded.seed = seed;
  // The recorder first, then the watch, which may stop the run.
  ObserverPair observer(recorded.recorder, watch);
  // After an early stop the values recorded so far are still returned.
  recorded.finished = SimulateSeededRun(settings, seed, observer);
  return recorded;
}

}  // namespace veldran
