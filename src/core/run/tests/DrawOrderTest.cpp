// Where every draw of the real run sequence goes: a scripted generator hands
// out a value that depends on the draw's position, and the run's values show
// which carrier's phase, which frame's symbol and which sample's noise took
// it, so a reordered or shifted draw fails by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "modem/tests/ScriptedRandom.h"
#include "run/RunRecorder.h"
#include "run/SimulationRun.h"

namespace veldran {
namespace {

constexpr int kDrawsPerFrame = CarrierCount + SamplesPerFrame;  // symbols, then noise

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
  RunState run(settings, random);
  PrepareRun(run);
  RunRecorder recorder;
  SimulateRun(run, recorder);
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
    const auto symbols = script.begin() + CarrierCount + f * kDrawsPerFrame;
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
    const std::size_t first = CarrierCount + static_cast<std::size_t>(f - 1) * kDrawsPerFrame;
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

}  // namespace
}  // namespace veldran
