// Transmitter and receiver together: without noise and over a full window
// every carrier must arrive on the phase plane point of the step it was sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "modem/tests/ScriptedRandom.h"
#include "run/tests/LinkRun.h"

namespace veldran {
namespace {

struct Point {
  int x;
  int y;
};

// The point of a phase change of 0, pi / 4, ..., 7 pi / 4 between frames.
constexpr Point PointOfEighthTurn[8] = {{24, 0},  {16, -16}, {0, -24}, {-16, -16},
                                        {-24, 0}, {-16, 16}, {0, 24},  {16, 16}};

// Fields not set here keep their defaults; the tests rely on those meaning no noise, no random
// symbols and all carriers sent.
Settings Clean(std::int16_t phaseMode, std::int16_t modulate, std::int16_t order,
               std::int16_t windowStart) {
  Settings settings;
  settings.PhaseMode = phaseMode;
  settings.Modulate = modulate;
  settings.PskOrder = order;
  settings.WindowStart = windowStart;
  return settings;
}

// The amplitude is a floating-point result and gets a tolerance, while the plane point is
// quantised and must match exactly. Use it from frame 2 on, since frame 1 has no plane point.
void ExpectArrivedOn(const CarrierDetection& found, Point point) {
  EXPECT_NEAR(found.Amplitude, 25.0, 1e-9);
  EXPECT_EQ(found.PlaneX, point.x);
  EXPECT_EQ(found.PlaneY, point.y);
  EXPECT_FALSE(found.ErrorFlag);
}

// With Modulate 1 each frame advances by one step of a full turn divided by the order: a half turn
// gives (-24, 0), a quarter (0, -24), an eighth (16, -16). PhaseMode leaves the point unchanged
// because comparing neighbouring frames cancels the initial phase.
TEST(RoundTrip, FixedStepsArriveWithoutErrors) {
  struct Case {
    std::int16_t phaseMode;
    std::int16_t modulate;
    std::int16_t order;
    Point point;
  };
  // clang-format off
  const Case cases[] = {
      {0, 0, 2, {24, 0}},  {0, 0, 4, {24, 0}},  {0, 0, 8, {24, 0}},
      {0, 1, 2, {-24, 0}}, {0, 1, 4, {0, -24}}, {0, 1, 8, {16, -16}},
      {1, 0, 2, {24, 0}},  {1, 0, 4, {24, 0}},  {1, 0, 8, {24, 0}},
      {1, 1, 2, {-24, 0}}, {1, 1, 4, {0, -24}}, {1, 1, 8, {16, -16}},
      {2, 0, 2, {24, 0}},  {2, 0, 4, {24, 0}},  {2, 0, 8, {24, 0}},
      {2, 1, 2, {-24, 0}}, {2, 1, 4, {0, -24}}, {2, 1, 8, {16, -16}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Both window starts expect the same point, so the window's place in the frame must not show
    // in the result.
    for (const std::int16_t start : {1, 29}) {
      SCOPED_TRACE(testing::Message() << "PhaseMode " << c.phaseMode << ", Modulate " << c.modulate
                                      << ", M = " << c.order << ", WindowStart " << start);
      ScriptedRandom random;
      LinkRun run(Clean(c.phaseMode, c.modulate, c.order, start), random);
      run.RunAllFrames();
      // Phase modes 0 to 2 with fixed symbols and no noise take nothing from the generator.
      EXPECT_TRUE(random.Bounds().empty());
      for (int h = 1; h <= CarrierCount; ++h) {
        EXPECT_NEAR(run.Found(1, h).Amplitude, 25.0, 1e-9) << "carrier " << h;
        for (int f = 2; f <= FrameCount; ++f) {
          SCOPED_TRACE(testing::Message() << "frame " << f << ", carrier " << h);
          ExpectArrivedOn(run.Found(f, h), c.point);
        }
      }
    }
  }
}

TEST(RoundTrip, RandomSymbolsArriveWithoutErrors) {
  std::vector<std::int16_t> draws;
  // Since 7 and 31 share no factor, the 48 draws run through every value from 0 to 30.
  for (int i = 0; i < FrameCount * CarrierCount; ++i) {
    draws.push_back(static_cast<std::int16_t>((7 * i + 3) % 31));
  }
  for (const std::int16_t order : {2, 4, 8}) {
    SCOPED_TRACE(testing::Message() << "M = " << order);
    Settings settings = Clean(2, 1, order, 1);
    settings.RandomSymbols = 1;
    ScriptedRandom random(draws);
    LinkRun run(settings, random);
    run.RunAllFrames();
    // Checked first because the index arithmetic below holds only if the symbols are the run's
    // sole draws.
    ASSERT_EQ(random.Bounds(), std::vector<std::int16_t>(draws.size(), 31));
    for (int f = 2; f <= FrameCount; ++f) {
      for (int h = 1; h <= CarrierCount; ++h) {
        SCOPED_TRACE(testing::Message() << "frame " << f << ", carrier " << h);
        // The first 12 draws belong to frame 1, which has no comparison. Carrier 1 of frame 2
        // takes draw 12, which is 87 % 31 = 25; at order 4 that is symbol 1, entry 2 of the table,
        // (0, -24).
        const int symbol = draws[(f - 1) * CarrierCount + (h - 1)] % order;
        ExpectArrivedOn(run.Found(f, h), PointOfEighthTurn[symbol * 8 / order]);
      }
    }
  }
}

TEST(RoundTrip, CarriersNotSentGiveTheZeroPoint) {
  Settings settings = Clean(1, 1, 4, 1);
  settings.SoloHarmonic = 21;
  ScriptedRandom random;
  LinkRun run(settings, random);
  run.RunAllFrames();
  for (int f = 2; f <= FrameCount; ++f) {
    for (int h = 1; h <= CarrierCount; ++h) {
      SCOPED_TRACE(testing::Message() << "frame " << f << ", carrier " << h);
      const CarrierDetection& found = run.Found(f, h);
      if (HarmonicOf(static_cast<std::int16_t>(h)) == 21) {
        ExpectArrivedOn(found, {0, -24});
      } else {
        // Correlation leaves a rounding residue in the amplitude, but quantising removes it, so
        // the plane point and its magnitude are exactly zero and no error is flagged.
        EXPECT_NEAR(found.Amplitude, 0.0, 1e-9);
        EXPECT_EQ(found.PlaneX, 0);
        EXPECT_EQ(found.PlaneY, 0);
        EXPECT_EQ(found.AlignedMag, 0.0);
        EXPECT_FALSE(found.ErrorFlag);
      }
    }
  }
}

}  // namespace
}  // namespace veldran
