/*
 * Builds a run from settings or shared tables and passes it through one helper, so the initial
 * phases are drawn before the sequence starts. The seeded forms make their own generator, which
 * lives just as long as the call, and the recording form adds a recorder as first observer.
 */
#include "run/RecordedRun.h"

namespace veldran {

namespace {

bool SimulateFromStart(RunState& run, RunObserver& observer) {
  PrepareRun(run);
  return SimulateRun(run, observer);
}

}  // namespace

bool SimulateWholeRun(const Settings& settings, RandomSource& random, RunObserver& observer,
                      Evaluation evaluation) {
  RunState run(settings, random);
  run.evaluation = evaluation;
  return SimulateFromStart(run, observer);
}

bool SimulateSeededRun(const Settings& settings, std::uint64_t seed, RunObserver& observer,
                       Evaluation evaluation) {
  SeededRandom random(seed);
  return SimulateWholeRun(settings, random, observer, evaluation);
}

bool SimulateSeededRun(const RunTables& tables, std::uint64_t seed, RunObserver& observer) {
  SeededRandom random(seed);
  // The run state keeps a reference to the tables, so they must outlive this call.
  RunState run(tables, random);
  return SimulateFromStart(run, observer);
}

RecordedRun RecordSeededRun(const Settings& settings, std::uint64_t seed) {
  // A plain observer never asks to stop, so the run finishes.
  RunObserver nobody;
  return RecordSeededRun(settings, seed, nobody);
}

RecordedRun RecordSeededRun(const Settings& settings, std::uint64_t seed, RunObserver& watch) {
  RecordedRun recorded;
  recorded.settings = settings;
  recorded.seed = seed;
  // The recorder first, then the watch, which may stop the run.
  ObserverPair observer(recorded.recorder, watch);
  recorded.finished = SimulateSeededRun(settings, seed, observer);
  return recorded;
}

}  // namespace veldran
