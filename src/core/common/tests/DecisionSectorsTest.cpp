// The exact half-spacings against MPFR, and the decision rules on
// hand-checked points: the sector's edge, the points the modem's own
// thresholds decide otherwise, the unrounded values the rounding would
// leave without a point, and every lane of a vector as alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/DecisionSectors.h"
#include "common/Trigonometry.h"
#include "common/tests/MpfrNumbers.h"
#include "common/tests/VariantLanes.h"

namespace veldran {
namespace {

using test::Exact;

TEST(DecisionSectors, HalfSpacingsAreTheNearestDoublesToCosPiOverM) {
  for (const int m : {4, 8}) {
    Exact angle;
    mpfr_const_pi(angle.get(), MPFR_RNDN);
    mpfr_div_ui(angle.get(), angle.get(), static_cast<unsigned long>(m), MPFR_RNDN);
    mpfr_cos(angle.get(), angle.get(), MPFR_RNDN);
    EXPECT_EQ(HalfSpacingCosine(m), angle.Double()) << m;
    EXPECT_EQ(HalfSpacingCosine(m), Cos(Pi / m)) << m;
  }
  EXPECT_EQ(HalfSpacingCosine(2), 0.0);
  for (const int m : {0, 1, 3, 16}) {
    EXPECT_THROW(HalfSpacingCosine(m), std::invalid_argument) << m;
  }
}

struct SectorCase {
  int pskOrder;
  double re;
  double magnitude;
  bool error;
};

// The edge is in the sector, the point 0 too. The modem's thresholds
// differ from the exact ones both ways: 0.70705 lies outside the exact
// sector of M = 4 and inside the modem's (0.707), 0.924 inside the exact
// sector of M = 8 and outside the modem's (0.925).
TEST(DecisionSectors, OutsideTheExactSector) {
  const double quarter = HalfSpacingCosine(4);
  const double eighth = HalfSpacingCosine(8);
  const SectorCase cases[] = {
      {2, -1e-300, 1.0, true},  {2, 0.0, 1.0, false},
      {2, -0.0, 0.0, false},    {2, 3.0, 5.0, false},
      {4, quarter, 1.0, false}, {4, std::nextafter(quarter, 0.0), 1.0, true},
      {4, 0.70705, 1.0, true},  {4, 0.7072, 1.0, false},
      {4, -3.0, 5.0, true},     {4, 0.0, 0.0, false},
      {8, eighth, 1.0, false},  {8, std::nextafter(eighth, 0.0), 1.0, true},
      {8, 0.924, 1.0, false},   {8, 0.9238, 1.0, true},
      {8, 9.24, 10.0, false},   {8, 0.0, 0.0, false},
  };
  for (const SectorCase& c : cases) {
    EXPECT_EQ(OutsideSector(c.pskOrder, c.re, c.magnitude, HalfSpacingCosine(c.pskOrder)), c.error)
        << c.pskOrder << ": " << c.re << " / " << c.magnitude;
  }
}

struct IdealCase {
  int pskOrder;
  double step;  // the symbol step sent
  double dot;
  double cross;
  bool error;
};

// A carrier that took the step sent has its plane point at the step's
// conjugate angle; turned back it lies on the positive real axis.
TEST(DecisionSectors, IdealDecisionOnTheUnroundedValues) {
  const IdealCase cases[] = {
      {4, HalfPi, 0.0, -625.0, false},    // the step sent
      {4, HalfPi, 625.0, 0.0, true},      // no step: the neighbour
      {4, HalfPi, 625.0, -626.0, false},  // just nearer the one sent
      {4, HalfPi, 626.0, -625.0, true},
      {4, 0.0, 24.0, 0.4, false},  // rounds to no point at all: decided here
      {2, 0.0, -0.1, 5.0, true},   // rounds to no point either
      {2, Pi, -0.1, 5.0, false},
      {2, 0.0, 0.0, 0.0, false},          // the tie of all phases goes to the one sent
      {8, Pi / 4, 600.0, -200.0, true},   // 26.6 degrees from the step sent
      {8, Pi / 4, 600.0, -240.0, true},   // 23.2 degrees
      {8, Pi / 4, 600.0, -250.0, false},  // 22.4 degrees: nearer the one sent
      {8, 0.0, 1000.0, 400.0, false},     // 21.8 degrees: 0 is nearer
      {8, 0.0, 1000.0, 420.0, true},      // 22.8 degrees: past half the spacing
  };
  for (const IdealCase& c : cases) {
    const SineCosine turn = SinCos(c.step);
    EXPECT_EQ(IdealSymbolError(static_cast<std::int16_t>(c.pskOrder), c.dot, c.cross, turn.cosine,
                               turn.sine, HalfSpacingCosine(c.pskOrder)),
              c.error)
        << c.pskOrder << " step " << c.step << ": " << c.dot << ", " << c.cross;
  }
}

// A lane set's ideal decision, D and I its vector types.
template <typename D, typename I>
void ExpectLanesDecideAsAlone(I (*inLanes)(std::int16_t, D, D, D, D, Real), std::int16_t m) {
  constexpr int L = sizeof(D) / sizeof(double);
  std::mt19937_64 random(static_cast<std::uint64_t>(m * 10 + L));
  std::uniform_real_distribution<double> value(-700.0, 700.0);
  const double halfSpacing = HalfSpacingCosine(m);
  for (int i = 0; i < 20000; ++i) {
    D dot;
    D cross;
    D cosine;
    D sine;
    for (int lane = 0; lane < L; ++lane) {
      dot[lane] = value(random);
      cross[lane] = value(random);
      const SineCosine turn = SinCos(static_cast<double>(random() % 8) * Pi / 4);
      cosine[lane] = turn.cosine;
      sine[lane] = turn.sine;
    }
    const I errors = inLanes(m, dot, cross, cosine, sine, halfSpacing);
    for (int lane = 0; lane < L; ++lane) {
      ASSERT_EQ(errors[lane] != 0,
                IdealSymbolError(m, dot[lane], cross[lane], cosine[lane], sine[lane], halfSpacing));
    }
  }
}

TEST(DecisionSectors, EveryLaneDecidesAsAlone) {
  for (const std::int16_t m : {2, 4, 8}) {
    ExpectLanesDecideAsAlone(test::portable2::lanemath::IdealSymbolError, m);
    ExpectLanesDecideAsAlone(test::portable4::lanemath::IdealSymbolError, m);
    ExpectLanesDecideAsAlone(test::portable8::lanemath::IdealSymbolError, m);
  }
}

}  // namespace
}  // namespace veldran
