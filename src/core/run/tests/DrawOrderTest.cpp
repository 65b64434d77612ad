// Where every draw of the real run sequence goes: a scripted generator hands
// out a value that depends on the draw's position, and the run's values show
// which carrier's phase, which frame's symbol and which sample's noise took
// it, so a reordered or shifted draw fails by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "modem/tests/ScriptedRandom.h"
#include "run/RecordedRun.h"
#include "run/RunRecorder.h"
#include "run/SimulationRun.h"

namespace veldran {
namespace {

constexpr int DrawsPerFrame = CarrierCount + SamplesPerFrame;  // symbols, then noise

// The value of draw i (0-based) of a bound-n draw: neighbours differ, and
// the pattern is not periodic in 12 or 70.
std::int16_t ValueOfDraw(std::size_t i, std::int16_t n) {
  return static_cast<std::int16_t>((i * 7 + i / 13 + 3) % static_cast<std::size_t>(n));
}

std::vector<std::int16_t> Script(const std::vector<std::int16_t>& bounds) {
  std::vector<std::int16_t> values;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    values.push_back(ValueOfDraw(i, bounds[i]));
  }
  return values;
}

// Random phases, random symbols and noise: every kind of draw of a run.
Settings EveryDraw(std::int16_t noiseLevel) {
  return {.PhaseMode = 3,
          .Modulate = 1,
          .PskOrder = 8,
          .RandomSymbols = 1,
          .SoloHarmonic = 0,
          .NoiseLevel = noiseLevel,
          .WindowStart = 1};
}

std::vector<FrameRecord> RecordRun(const Settings& settings, ScriptedRandom& random) {
  RunRecorder recorder;
  SimulateWholeRun(settings, random, recorder);
  return recorder.Frames();
}

// The bounds of the run's draws in order, as the run makes them.
std::vector<std::int16_t> ExpectedBounds() {
  std::vector<std::int16_t> bounds(CarrierCount, 10);  // the initial phases
  for (int f = 1; f <= FrameCount; ++f) {
    bounds.insert(bounds.end(), CarrierCount, 31);     // the symbols, carrier 1 first
    bounds.insert(bounds.end(), SamplesPerFrame, 10);  // the noise, sample 1 first
  }
  return bounds;
}

TEST(DrawOrder, EachDrawReachesItsCarrierFrameAndSample) {
  const std::vector<std::int16_t> bounds = ExpectedBounds();
  const std::vector<std::int16_t> script = Script(bounds);
  ScriptedRandom noisy(script);
  const auto frames = RecordRun(EveryDraw(99), noisy);
  ASSERT_EQ(noisy.Bounds(), bounds);

  // The same symbol draws without the noise: the carriers alone.
  std::vector<std::int16_t> withoutNoise(script.begin(), script.begin() + CarrierCount);
  for (int f = 0; f < FrameCount; ++f) {
    const auto symbols = script.begin() + CarrierCount + f * DrawsPerFrame;
    withoutNoise.insert(withoutNoise.end(), symbols, symbols + CarrierCount);
  }
  ScriptedRandom quiet(withoutNoise);
  const auto clean = RecordRun(EveryDraw(0), quiet);

  for (int h = 1; h <= CarrierCount; ++h) {
    const Real phase = static_cast<Real>(script[h - 1]) * TwoPi / 10.0;
    const Real firstStep = frames[0].SymbolStep[h - 1];
    EXPECT_NEAR(std::remainder(frames[0].CarrierPhase[h - 1] - firstStep - phase, TwoPi), 0.0,
                1e-12)
        << "initial phase of carrier " << h;
  }
  for (int f = 1; f <= FrameCount; ++f) {
    const std::size_t first = CarrierCount + static_cast<std::size_t>(f - 1) * DrawsPerFrame;
    for (int h = 1; h <= CarrierCount; ++h) {
      const int symbol = script[first + static_cast<std::size_t>(h - 1)] % 8;
      EXPECT_DOUBLE_EQ(frames[f - 1].SymbolStep[h - 1], symbol * TwoPi / 8)
          << "symbol of carrier " << h << " in frame " << f;
    }
    for (int n = 1; n <= SamplesPerFrame; ++n) {
      const int r = script[first + CarrierCount + static_cast<std::size_t>(n - 1)];
      const Real v = static_cast<std::uint16_t>(r - 5) / 5.0;
      const Real noise = (v * 1.0e-5) * 99 / 84.0;
      EXPECT_NEAR(frames[f - 1].Samples[n - 1] - clean[f - 1].Samples[n - 1], noise, 1e-12)
          << "noise of sample " << n << " in frame " << f << " (draw " << r << ")";
    }
  }
}

// Records the bounds of the draws made by the end of each frame.
class BoundsAfterEachFrame : public RunObserver {
 public:
  explicit BoundsAfterEachFrame(const ScriptedRandom& random) : random_(random) {}
  bool FrameFinished(std::int16_t) override {
    bounds.push_back(random_.Bounds());
    return true;
  }
  std::vector<std::vector<std::int16_t>> bounds;

 private:
  const ScriptedRandom& random_;
};

// Which draws a run makes: 12 x Random(10) for the initial phases of mode 3,
// then per frame the 12 symbol draws, when the symbols are random, before the
// 70 noise draws, when there is noise.
TEST(DrawOrder, EveryFrameDrawsItsSymbolsBeforeItsNoise) {
  struct Case {
    std::int16_t modulate;
    std::int16_t randomSymbols;
    std::int16_t noiseLevel;
  };
  const Case cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0},
                        {0, 0, 5}, {0, 1, 5}, {1, 0, 5}, {1, 1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Modulate " << c.modulate << ", RandomSymbols "
                                    << c.randomSymbols << ", NoiseLevel " << c.noiseLevel);
    Settings settings = EveryDraw(c.noiseLevel);
    settings.Modulate = c.modulate;
    settings.RandomSymbols = c.randomSymbols;
    ScriptedRandom random;
    BoundsAfterEachFrame watch(random);
    SimulateWholeRun(settings, random, watch);
    std::vector<std::int16_t> expected(CarrierCount, 10);
    for (int f = 1; f <= FrameCount; ++f) {
      if (c.modulate == 1 && c.randomSymbols == 1) {
        expected.insert(expected.end(), CarrierCount, 31);
      }
      if (c.noiseLevel != 0) {
        expected.insert(expected.end(), SamplesPerFrame, 10);
      }
      EXPECT_EQ(watch.bounds.at(static_cast<std::size_t>(f - 1)), expected) << "after frame " << f;
    }
  }
}

}  // namespace
}  // namespace veldran
