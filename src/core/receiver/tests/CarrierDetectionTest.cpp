#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "receiver/CarrierDetection.h"
#include "receiver/HarmonicAnalysis.h"
#include "run/tests/AsWrittenRun.h"

namespace veldran {
namespace {

// One carrier's detection from crafted analysis results. Every other row of
// the spectra and the scaled values an earlier carrier left behind hold
// values that would spoil the result if DetectCarrier read them.
class DetectCarrierTest : public ::testing::Test {
 protected:
  static constexpr std::int16_t Carrier = 5;
  static constexpr std::int16_t Harmonic = HarmonicOf(Carrier);  // 15

  DetectCarrierTest() {
    for (int k = 1; k <= 36; ++k) {
      for (int f = 1; f <= FrameCount; ++f) {
        spectra.SpecRe.At(k, f) = 0.3;
        spectra.SpecIm.At(k, f) = -0.2;
      }
    }
    for (int f = 1; f <= FrameCount; ++f) {
      detection.ScaledRe[f] = 1.0e6;
      detection.ScaledIm[f] = -1.0e6;
    }
    settings.PskOrder = 8;
  }

  // Stores the carrier's pair of frame f so that the scaled pair (100 times
  // it) is (re, im); the values used here survive the round trip exactly.
  void SetScaled(std::int16_t f, Real re, Real im) {
    spectra.SpecRe.At(Harmonic, f) = re / 100.0;
    spectra.SpecIm.At(Harmonic, f) = im / 100.0;
  }

  // Frame 2 against a frame-1 pair of (1, 0): the dot value is then re and
  // the cross value -im.
  void DetectAgainstUnitPair(Real re, Real im, Real step = 0.0) {
    SetScaled(1, 1.0, 0.0);
    SetScaled(2, re, im);
    carriers.SymbolStep[Carrier] = step;
    Detect(2);
  }

  // Frame 2 with the phase plane point (x, y) (both even), s the step sent.
  void DetectPoint(int x, int y, Real step = 0.0) {
    DetectAgainstUnitPair(25.0 * x, -25.0 * y, step);
  }

  void Detect(std::int16_t f) {
    DetectCarrier(f, Carrier, spectra, carriers.SymbolStep[Carrier], settings.PskOrder, detection);
  }

  Spectra spectra;
  CarrierTables carriers;
  Settings settings;
  CarrierDetection detection;
};

TEST_F(DetectCarrierTest, FrameOneGivesTheAmplitudeOnly) {
  detection.DotQ = 77;
  detection.CrossQ = -77;
  detection.PlaneX = 6;
  detection.PlaneY = -6;
  detection.AlignedRe = 5.0;
  detection.AlignedMag = 5.0;
  detection.ErrorFlag = true;
  SetScaled(1, 3.0, 4.0);
  Detect(1);
  EXPECT_EQ(detection.ScaledRe[1], 3.0);
  EXPECT_EQ(detection.ScaledIm[1], 4.0);
  EXPECT_EQ(detection.Amplitude, 5.0);
  EXPECT_EQ(detection.ScaledRe[2], 1.0e6);
  EXPECT_EQ(detection.DotQ, 77);
  EXPECT_EQ(detection.CrossQ, -77);
  EXPECT_EQ(detection.PlaneX, 6);
  EXPECT_EQ(detection.PlaneY, -6);
  EXPECT_EQ(detection.AlignedRe, 5.0);
  EXPECT_TRUE(detection.ErrorFlag);
}

TEST_F(DetectCarrierTest, QuantisationRoundsHalfAwayThenTruncates) {
  struct Case {
    Real value;
    std::int32_t quantised;
  };
  const Case cases[] = {{49.0, 0},   {-49.0, 0}, {49.4, 0}, {49.5, 1},  {-49.5, -1}, {50.0, 1},
                        {-50.0, -1}, {99.0, 1},  {99.6, 2}, {100.0, 2}, {625.0, 12}, {-625.0, -12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    DetectAgainstUnitPair(c.value, 0.0);
    EXPECT_EQ(detection.DotQ, c.quantised) << "as dot value";
    EXPECT_EQ(detection.PlaneX, 2 * c.quantised);
    DetectAgainstUnitPair(0.0, -c.value);
    EXPECT_EQ(detection.CrossQ, c.quantised) << "as cross value";
    EXPECT_EQ(detection.PlaneY, 2 * c.quantised);
  }
}

TEST_F(DetectCarrierTest, PhaseChangesLandOnTheirPoints) {
  struct Case {
    Real change;
    std::int32_t dotQ;
    std::int32_t crossQ;
  };
  const Case cases[] = {
      {0.0, 12, 0}, {HalfPi, 0, -12}, {Pi, -12, 0}, {3.0 * HalfPi, 0, 12}, {Pi / 4.0, 8, -8}};
  const Real before = 0.3;  // any phase of the carrier in frame 1
  for (const std::int16_t order : {2, 4, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "M = " << order << ", change " << c.change);
      settings.PskOrder = order;
      SetScaled(1, 25.0 * std::cos(before), 25.0 * std::sin(before));
      SetScaled(2, 25.0 * std::cos(before + c.change), 25.0 * std::sin(before + c.change));
      carriers.SymbolStep[Carrier] = c.change;
      Detect(2);
      EXPECT_NEAR(detection.Amplitude, 25.0, 1e-12);
      EXPECT_EQ(detection.DotQ, c.dotQ);
      EXPECT_EQ(detection.CrossQ, c.crossQ);
      EXPECT_EQ(detection.PlaneX, 2 * c.dotQ);
      EXPECT_EQ(detection.PlaneY, 2 * c.crossQ);
      EXPECT_NEAR(detection.AlignedRe / detection.AlignedMag, 1.0, 1e-12);
      EXPECT_FALSE(detection.ErrorFlag);
    }
  }
}

TEST_F(DetectCarrierTest, DecisionSectorOfEachOrder) {
  struct Case {
    std::int16_t order;
    Real step;
    int x;
    int y;
    bool error;
  };
  // clang-format off
  const Case cases[] = {
      {2, 0.0, 0, 24, false},      // on the sector edge: AlignedRe is 0
      {2, 0.0, 0, -24, false},
      {2, 0.0, -2, 0, true},
      {2, Pi, -24, 0, false},
      {2, Pi, 24, 0, true},
      {4, 0.0, 24, 24, false},     // 45 degrees off: ratio 0.70711
      {4, 0.0, 24, -24, false},
      {4, 0.0, 22, 24, true},      // ratio 0.67572
      {4, HalfPi, 0, -24, false},
      {4, HalfPi, 24, 0, true},
      {8, 0.0, 24, 8, false},      // 18.43 degrees off: ratio 0.94868
      {8, 0.0, 24, -8, false},
      {8, 0.0, 34, 14, true},      // 22.38 degrees off: ratio 0.92468
      {8, 0.0, 34, -14, true},
      {8, Pi / 4.0, 16, -16, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "M = " << c.order << ", step " << c.step << ", point ("
                                    << c.x << ", " << c.y << ")");
    settings.PskOrder = c.order;
    DetectPoint(c.x, c.y, c.step);
    ASSERT_EQ(detection.PlaneX, c.x);
    ASSERT_EQ(detection.PlaneY, c.y);
    EXPECT_EQ(detection.ErrorFlag, c.error);
  }
}

TEST_F(DetectCarrierTest, ZeroPointGetsNoDecision) {
  for (const std::int16_t order : {2, 4, 8}) {
    SCOPED_TRACE(testing::Message() << "M = " << order);
    settings.PskOrder = order;
    DetectPoint(-24, 0);
    ASSERT_TRUE(detection.ErrorFlag);
    // A dot and cross value below 50 quantise to the point (0, 0).
    DetectAgainstUnitPair(40.0, -40.0, Pi / 4.0);
    EXPECT_EQ(detection.PlaneX, 0);
    EXPECT_EQ(detection.PlaneY, 0);
    EXPECT_EQ(detection.AlignedMag, 0.0);
    EXPECT_FALSE(detection.ErrorFlag) << "the flag of the carrier before must not stay";
  }
}

TEST(IsSymbolError, ThresholdItselfIsNoError) {
  struct Case {
    std::int16_t order;
    Real alignedRe;
    bool error;
  };
  const Case cases[] = {
      {2, 0.0, false},   {2, -1e-300, true},
      {4, 0.707, false}, {4, std::nextafter(0.707, 0.0), true},
      {8, 0.925, false}, {8, std::nextafter(0.925, 0.0), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSymbolError(c.order, c.alignedRe, 1.0), c.error)
        << "M = " << c.order << ", ratio " << c.alignedRe;
  }
}

}  // namespace
}  // namespace veldran
