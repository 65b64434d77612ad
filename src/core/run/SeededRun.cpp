#include "run/SeededRun.h"

#include "common/Random.h"
#include "display/Graphics.h"

namespace veldran {

DrawnRun DrawSeededRun(const Settings& settings, std::uint64_t seed) {
  RunObserver nobody;
  return DrawSeededRun(settings, seed, nobody);
}

DrawnRun DrawSeededRun(const Settings& settings, std::uint64_t seed, RunObserver& watch) {
  DrawnRun drawn;
  drawn.settings = settings;
  drawn.seed = seed;
  SeededRandom random(seed);
  RunState run(settings, random);
  PrepareRun(run);
  Graphics g(drawn.screen);
  // The recorder first, then the watch, which may stop the run.
  ObserverPair observer(drawn.recorder, watch);
  drawn.finished = DrawRun(run, g, observer);
  return drawn;
}

}  // namespace veldran
