#include "run/SeededRun.h"

#include "common/Random.h"
#include "display/Graphics.h"

namespace veldran {

namespace {

// Hands every moment of the run to the recorder first, then to the watch,
// which alone decides whether the run goes on.
class RecordingWatch : public RunObserver {
 public:
  RecordingWatch(RunRecorder& recorder, RunObserver& watch) : recorder_(recorder), watch_(watch) {}

  void CarriersModulated(std::int16_t f, const RunState& run) override {
    recorder_.CarriersModulated(f, run);
    watch_.CarriersModulated(f, run);
  }
  void FrameSynthesized(std::int16_t f, const RunState& run) override {
    recorder_.FrameSynthesized(f, run);
    watch_.FrameSynthesized(f, run);
  }
  void CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) override {
    recorder_.CarrierDetected(f, h, run);
    watch_.CarrierDetected(f, h, run);
  }
  bool FrameFinished(std::int16_t f) override {
    recorder_.FrameFinished(f);
    return watch_.FrameFinished(f);
  }

 private:
  RunRecorder& recorder_;
  RunObserver& watch_;
};

}  // namespace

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
  RecordingWatch observer(drawn.recorder, watch);
  drawn.finished = DrawRun(run, g, observer);
  return drawn;
}

}  // namespace veldran
