/*
 * Checks the phases the carriers start with and the symbol steps that move them from frame to
 * frame. A ScriptedRandom stands in for the generator, so a test fixes the drawn values and
 * afterwards reads from Bounds() how many draws were made and with which bound. Phases are
 * compared through SamePhase where rounding may fall on either side of 2 pi, and exactly where 2
 * pi itself must survive.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "modem/CarrierPhases.h"
#include "modem/tests/ScriptedRandom.h"

namespace veldran {
namespace {

constexpr Real PhaseTolerance = 1e-12;

// A phase matches its expected value up to rounding. Where the expected value
// is 2 pi, a value a hair above 0 is equally correct: the running phase then
// went a rounding step past 2 pi and was reduced.
::testing::AssertionResult SamePhase(Real actual, Real expected) {
  // The range is tested first and without tolerance, so a phase a hair below 0 or above 2 pi fails
  // even when it lies close to the expected value.
  if (actual < 0.0 || actual > TwoPi) {
    return ::testing::AssertionFailure() << actual << " lies outside 0 ... 2 pi";
  }
  if (std::abs(actual - expected) <= PhaseTolerance) {
    return ::testing::AssertionSuccess();
  }
  if (expected == TwoPi && actual <= PhaseTolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actual << " is not the phase " << expected;
}

Settings WithPhaseMode(std::int16_t mode) {
  Settings settings;
  settings.PhaseMode = mode;
  settings.PskOrder = 4;
  return settings;
}

TEST(InitCarrierPhases, SteppedPatternsKeepTwoPiAndNeverDraw) {
  // Expected phases of carriers 1 ... 12 in quarter turns (pi / 2).
  struct Case {
    std::int16_t mode;
    std::array<int, CarrierCount> quarterTurns;
  };
  // Mode 1 starts a step below 0, so carrier 1 lands on 0. Carrier 5 reaches 4 quarter turns,
  // which is 2 pi and stays; carrier 6 would reach 5 and comes down to 1. Mode 2 moves by 2
  // quarter turns and so alternates between 4 and 2 after carrier 1.
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3}},
      {2, {0, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "PhaseMode " << c.mode);
    ScriptedRandom random;
    CarrierTables carriers;
    InitCarrierPhases(WithPhaseMode(c.mode), random, carriers);
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      EXPECT_TRUE(SamePhase(carriers.CarrierPhase[h], c.quarterTurns[h - 1] * HalfPi))
          << "carrier " << h;
      // The initial pattern sets phases only; a step is recorded first when a carrier is
      // modulated.
      EXPECT_EQ(carriers.SymbolStep[h], 0.0);
    }
    EXPECT_TRUE(random.Bounds().empty());
  }
}

TEST(InitCarrierPhases, ExactTwoPiIsNotReduced) {
  // Mode 2 reaches carrier 3 as pi + pi, which is exactly 2 pi in binary
  // floating point: only a value strictly above 2 pi loses a turn.
  ScriptedRandom random;
  CarrierTables carriers;
  InitCarrierPhases(WithPhaseMode(2), random, carriers);
  EXPECT_EQ(carriers.CarrierPhase[3], TwoPi);
}

TEST(InitCarrierPhases, RandomModeDrawsTenthsOfATurnCarrierOneFirst) {
  // Mostly unlike neighbours, so a shifted or reversed order of drawing shows up: carrier 1 must
  // get 3 tenths of a turn, carrier 3 must get 9.
  const std::vector<std::int16_t> draws = {3, 0, 9, 1, 5, 7, 2, 8, 4, 6, 9, 0};
  ScriptedRandom random(draws);
  CarrierTables carriers;
  InitCarrierPhases(WithPhaseMode(3), random, carriers);
  EXPECT_EQ(random.Bounds(), std::vector<std::int16_t>(12, 10));
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    EXPECT_DOUBLE_EQ(carriers.CarrierPhase[h], draws[h - 1] * (TwoPi / 10.0)) << "carrier " << h;
  }
}

TEST(StepCarrier, FixedStepsOverFourFrames) {
  // Phase after frames 1 ... 4 in eighths of a turn (pi / 4).
  struct Case {
    std::int16_t order;
    std::array<int, FrameCount> eighthTurns;
  };
  // With M = 2 each step is 4 eighths: frame 2 lands on 8, a full turn that is kept, and frame 3
  // goes to 12 and is reduced to 4. With M = 8 four frames cover only half a turn.
  const Case cases[] = {
      {2, {4, 8, 4, 8}},
      {4, {2, 4, 6, 8}},
      {8, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "M = " << c.order);
    Settings settings;
    settings.Modulate = 1;
    settings.PskOrder = c.order;
    ScriptedRandom random;
    CarrierTables carriers;
    // The expected values count from phase 0, so they hold only for a start pattern of zeros.
    InitCarrierPhases(settings, random, carriers);
    for (int f = 1; f <= FrameCount; ++f) {
      ModulateCarriers(settings, random, carriers);
      for (std::int16_t h = 1; h <= CarrierCount; ++h) {
        EXPECT_TRUE(SamePhase(carriers.CarrierPhase[h], c.eighthTurns[f - 1] * (Pi / 4.0)))
            << "frame " << f << " carrier " << h;
        EXPECT_DOUBLE_EQ(carriers.SymbolStep[h], TwoPi / c.order);
      }
    }
    EXPECT_TRUE(random.Bounds().empty());
  }
}

TEST(StepCarrier, RandomSymbolsFavourTheLowSymbols) {
  // How often each symbol r comes out of the 31 draw values 0 ... 30.
  struct Case {
    std::int16_t order;
    std::vector<int> countBySymbol;
  };
  // The counts are those of v mod M for v = 0 ... 30. For M = 4, 31 = 7 * 4 + 3, so symbols 0 to 2
  // come 8 times and symbol 3 comes 7 times.
  const Case cases[] = {
      {2, {16, 15}},
      {4, {8, 8, 8, 7}},
      {8, {4, 4, 4, 4, 4, 4, 4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "M = " << c.order);
    Settings settings;
    settings.Modulate = 1;
    settings.RandomSymbols = 1;
    settings.PskOrder = c.order;
    std::vector<std::int16_t> everyDrawValue;
    for (std::int16_t v = 0; v < 31; ++v) {
      everyDrawValue.push_back(v);
    }
    ScriptedRandom random(everyDrawValue);
    CarrierTables carriers;
    std::vector<int> counts(c.order, 0);
    for (std::int16_t v = 0; v < 31; ++v) {
      StepCarrier(1, settings, random, carriers);
      const Real step = carriers.SymbolStep[1];
      // Inverts step = r 2 pi / M to get the symbol back; rounding to the nearest integer absorbs
      // the floating-point error.
      const int r = static_cast<int>(std::lround(step * c.order / TwoPi));
      // These two must stop the test on failure, since r indexes counts below.
      ASSERT_GE(r, 0);
      ASSERT_LT(r, c.order);
      EXPECT_EQ(r, v % c.order);
      EXPECT_DOUBLE_EQ(step, r * TwoPi / c.order);
      ++counts[r];
    }
    EXPECT_EQ(counts, c.countBySymbol);
    EXPECT_EQ(random.Bounds(), std::vector<std::int16_t>(31, 31));
  }
}

TEST(StepCarrier, ReducesOnceAndOnlyAboveTwoPi) {
  Settings settings;
  settings.Modulate = 1;
  settings.RandomSymbols = 1;
  settings.PskOrder = 8;
  // Draws 0, 4 and 15 give the symbols 0 (no step), 4 (pi) and 7 (7 pi / 4).
  ScriptedRandom random({0, 4, 15});
  CarrierTables carriers;

  carriers.CarrierPhase[1] = TwoPi;
  StepCarrier(1, settings, random, carriers);
  EXPECT_EQ(carriers.CarrierPhase[1], TwoPi) << "symbol 0 leaves a phase of 2 pi as it is";
  EXPECT_EQ(carriers.SymbolStep[1], 0.0);

  // Draw 4 adds pi to 2 pi; the sum 3 pi loses one turn and leaves pi.
  StepCarrier(1, settings, random, carriers);
  EXPECT_DOUBLE_EQ(carriers.CarrierPhase[1], Pi);
  EXPECT_DOUBLE_EQ(carriers.SymbolStep[1], Pi);

  carriers.CarrierPhase[2] = TwoPi;
  // Draw 15 gives 15 mod 8 = 7, so 2 pi + 7 pi / 4 is reduced to 7 pi / 4.
  StepCarrier(2, settings, random, carriers);
  EXPECT_DOUBLE_EQ(carriers.CarrierPhase[2], 7.0 * Pi / 4.0);

  // The fixed step of M = 2 from pi lands exactly on 2 pi, which stays.
  settings.RandomSymbols = 0;
  settings.PskOrder = 2;
  carriers.CarrierPhase[3] = Pi;
  StepCarrier(3, settings, random, carriers);
  EXPECT_EQ(carriers.CarrierPhase[3], TwoPi);
  // Still the three scripted draws: the fixed step took none.
  EXPECT_EQ(random.Bounds().size(), 3u);
}

TEST(ModulateCarriers, DoesNothingWithoutModulation) {
  Settings settings = WithPhaseMode(1);
  settings.RandomSymbols = 1;  // no effect while Modulate is 0
  ScriptedRandom random;
  CarrierTables carriers;
  InitCarrierPhases(settings, random, carriers);
  // A copy taken before the frames, to compare against once they have run.
  const CarrierTables initial = carriers;
  for (int f = 1; f <= FrameCount; ++f) {
    ModulateCarriers(settings, random, carriers);
  }
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    EXPECT_EQ(carriers.CarrierPhase[h], initial.CarrierPhase[h]);
    EXPECT_EQ(carriers.SymbolStep[h], 0.0);
  }
  EXPECT_TRUE(random.Bounds().empty());
}

}  // namespace
}  // namespace veldran
