// The run's sine and cosine against MPFR: bit for bit over the domain, the
// quick path within its error bound, the precise path right on its own, the
// special cases as IEEE arithmetic has them and the range check beyond the
// domain.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <ios>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/BitCast.h"
#include "common/RangeViolation.h"
#include "common/Trigonometry.h"
#include "common/TrigonometryConstants.h"
#include "common/tests/MpfrReference.h"
#include "common/tests/SanitizerShare.h"

namespace veldran {
namespace {

using trigonometry::DoubleDouble;

// Unoptimised sanitizer builds take one argument in ten.
using test::Share;

// Comparing bit patterns tells -0.0 from 0.0, which a comparison of doubles does not, so a lost
// sign of zero fails the test.
std::uint64_t Bits(double value) {
  return BitCast<std::uint64_t>(value);
}

// Hexadecimal digits give the double exactly, so a failing argument can be pasted back into a test
// unchanged.
std::string Hex(double value) {
  std::ostringstream text;
  text << std::hexfloat << value;
  return text.str();
}

// An exact value of many bits, for the constants and the error bound.
class Wide {
 public:
  // mpfr_init2 leaves the value NaN, so it must be set before it is first read or added to.
  explicit Wide(mpfr_prec_t bits = 1000) { mpfr_init2(value_, bits); }
  ~Wide() { mpfr_clear(value_); }
  // An mpfr_t points to memory that it owns; a memberwise copy would have both destructors clear
  // the same memory.
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;
  mpfr_ptr operator*() { return value_; }

 private:
  mpfr_t value_;
};

// Sin, Cos and SinCos of every argument, bit for bit against MPFR.
void ExpectCorrectlyRounded(const std::vector<double>& arguments) {
  test::MpfrReference mpfr;
  int failures = 0;
  for (const double x : arguments) {
    const double sine = mpfr.Sin(x);
    const double cosine = mpfr.Cos(x);
    const SineCosine both = SinCos(x);
    // SinCos is held to the same reference as the separate calls, so a caller may switch between
    // them without changing a bit of the result.
    if (Bits(Sin(x)) != Bits(sine) || Bits(Cos(x)) != Bits(cosine) ||
        Bits(both.sine) != Bits(sine) || Bits(both.cosine) != Bits(cosine)) {
      ADD_FAILURE() << "x = " << Hex(x) << ": sin " << Hex(Sin(x)) << " / " << Hex(both.sine)
                    << " for " << Hex(sine) << ", cos " << Hex(Cos(x)) << " / " << Hex(both.cosine)
                    << " for " << Hex(cosine);
      // ADD_FAILURE lets the loop go on, so ten reports end it; a broken function would otherwise
      // print one for each of many thousands of arguments.
      if (++failures == 10) {
        return;
      }
    }
  }
}

// Half of these arguments lie beyond 2^19 in magnitude and very few are small, which is why
// LogarithmicArguments complements them.
std::vector<double> UniformArguments(int count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> over(-TrigonometryDomain, TrigonometryDomain);
  std::vector<double> arguments;
  for (int i = 0; i < count; ++i) {
    arguments.push_back(over(random));
  }
  return arguments;
}

// Magnitudes spread evenly over the binades from 2^(lowest - 1023) (0: the
// subnormals) up to 2^20, both signs.
std::vector<double> LogarithmicArguments(int count, std::uint64_t seed, std::uint64_t lowest = 0) {
  std::mt19937_64 random(seed);
  // Both ends are included. The top field 1042 with any mantissa stays below 2^20, so no argument
  // leaves the domain; a lowest of 993 starts at 2^-30, since 993 - 1023 = -30.
  std::uniform_int_distribution<std::uint64_t> exponent(lowest, 1042);  // 1043: 2^20
  std::vector<double> arguments;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t bits = random();
    const std::uint64_t sign = bits & (std::uint64_t{1} << 63);
    const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    // Sign and mantissa come from one draw and the exponent from a second one, which replaces the
    // eleven bits that the masks dropped.
    arguments.push_back(BitCast<double>(sign | (exponent(random) << 52) | mantissa));
  }
  return arguments;
}

// The double nearest to j pi/4 and its two neighbours: the arguments whose
// reduction cancels the most.
void AddNearQuarterPi(std::int64_t j, std::vector<double>& arguments) {
  // With 1000 bits in the product, the conversion to double is in effect the only rounding, even
  // for large j; multiplying a double pi/4 by j would miss the nearest double.
  Wide multiple;
  mpfr_const_pi(*multiple, MPFR_RNDN);
  mpfr_mul_si(*multiple, *multiple, static_cast<long>(j), MPFR_RNDN);
  mpfr_div_2ui(*multiple, *multiple, 2, MPFR_RNDN);
  const double nearest = mpfr_get_d(*multiple, MPFR_RNDN);
  // Beyond the domain the functions throw, which would end the calling test instead of checking a
  // value.
  if (std::fabs(nearest) <= TrigonometryDomain) {
    arguments.push_back(nearest);
    arguments.push_back(std::nextafter(nearest, 0.0));
    // Twice the value lies further from zero for either sign, so this is the outer neighbour and
    // the line above gives the inner one. For j = 0 all three are zero.
    arguments.push_back(std::nextafter(nearest, 2.0 * nearest));
  }
}

// The double of the domain closest to a multiple of pi/2 (within 2^-60.4).
constexpr double ClosestToHalfPiMultiple = 6411027962775774.0 * 0x1p-47;

std::vector<double> NearMultiplesOfQuarterPi(int count, std::uint64_t seed) {
  // This argument is about 45.553, next to 29 pi/2, so its cosine is nearly zero and hardly any
  // leading bits survive the reduction. Both signs are taken.
  std::vector<double> arguments{ClosestToHalfPiMultiple, -ClosestToHalfPiMultiple};
  const std::int64_t lastMultiple = 1334954;  // 2^20 / (pi/4)
  // Two loops add three arguments for each multiple, hence the six. A count of 400000 gives every
  // = 66666 and 6 * 66666 + 2 = 399998 arguments.
  const int every = count / 6;                // j = 1 ... every, then as many at random
  for (std::int64_t j = 1; j <= every; ++j) {
    AddNearQuarterPi(j, arguments);
  }
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::int64_t> anyMultiple(-lastMultiple, lastMultiple);
  for (int i = 0; i < every; ++i) {
    AddNearQuarterPi(anyMultiple(random), arguments);
  }
  return arguments;
}

TEST(Trigonometry, RoundsCorrectlyOverTheDomainUniformly) {
  ExpectCorrectlyRounded(UniformArguments(300000 / Share, 1));
}

// Over all binades, and over those from 2^-30 on, where both paths work.
TEST(Trigonometry, RoundsCorrectlyOverEveryBinadeDownToTheSubnormals) {
  // Only 47 of the 1043 exponent fields here reach 2^-27, below which neither path is used, so
  // about 4.5 % of these arguments exercise a path. Starting from 993 raises that to 47 of 50, or
  // 94 %.
  ExpectCorrectlyRounded(LogarithmicArguments(100000 / Share, 2));
  ExpectCorrectlyRounded(LogarithmicArguments(200000 / Share, 12, 993));
}

TEST(Trigonometry, RoundsCorrectlyNearMultiplesOfQuarterPi) {
  ExpectCorrectlyRounded(NearMultiplesOfQuarterPi(400000 / Share, 3));
}

// The quick path's double-double within its stated bound of the true value.
TEST(Trigonometry, QuickPathStaysWithinItsErrorBound) {
  std::vector<double> arguments = LogarithmicArguments(50000 / Share, 4, 993);
  const std::vector<double> uniform = UniformArguments(50000 / Share, 5);
  arguments.insert(arguments.end(), uniform.begin(), uniform.end());
  arguments.push_back(ClosestToHalfPiMultiple);
  // A double-double carries about 106 bits, so at 300 bits the rounding of the reference does not
  // show in the measured error.
  Wide exact(300);
  Wide approximation(300);
  double worst = 0.0;
  for (const double x : arguments) {
    if (std::fabs(x) < 0x1p-27) {
      continue;  // answered without either path
    }
    const trigonometry::SineCosinePair quick = trigonometry::QuickSinCos(x);
    for (const bool sine : {true, false}) {
      const DoubleDouble value = sine ? quick.sine : quick.cosine;
      // The argument is set again for each function because the sine or cosine overwrites it in
      // place.
      mpfr_set_d(*exact, x, MPFR_RNDN);
      if (sine) {
        mpfr_sin(*exact, *exact, MPFR_RNDN);
      } else {
        mpfr_cos(*exact, *exact, MPFR_RNDN);
      }
      mpfr_set_d(*approximation, value.hi, MPFR_RNDN);
      mpfr_add_d(*approximation, *approximation, value.lo, MPFR_RNDN);
      mpfr_sub(*approximation, *approximation, *exact, MPFR_RNDN);
      // The error is taken relative to the true value, so a cosine near 2^-60 is judged on its own
      // scale. The divisor is not zero: no double except 0 is a multiple of pi/2, and 0 was
      // skipped above.
      mpfr_div(*approximation, *approximation, *exact, MPFR_RNDN);
      const double relative = std::fabs(mpfr_get_d(*approximation, MPFR_RNDN));
      worst = std::max(worst, relative);
      ASSERT_LE(relative, trigonometry::QuickPathError)
          << (sine ? "sin " : "cos ") << Hex(x) << ": " << Hex(value.hi) << " + " << Hex(value.lo);
    }
  }
  // Written to the test report as a power of two, so that the margin left under the bound can be
  // seen. A failed assertion above returns before this.
  RecordProperty("WorstRelativeErrorLog2", std::to_string(std::log2(worst)));
}

// The arguments whose quick result the rounding test rejects, found by
// search, and random ones: the precise path rounds them as MPFR does.
TEST(Trigonometry, PrecisePathRoundsWhatTheQuickPathLeaves) {
  test::MpfrReference mpfr;
  int left = 0;
  std::vector<double> arguments = LogarithmicArguments(200000 / Share, 6, 993);
  const std::vector<double> near = NearMultiplesOfQuarterPi(60000 / Share, 7);
  arguments.insert(arguments.end(), near.begin(), near.end());
  for (const double x : arguments) {
    if (std::fabs(x) < 0x1p-27) {
      continue;
    }
    const trigonometry::SineCosinePair quick = trigonometry::QuickSinCos(x);
    // A rejected pair lies so close to a midpoint between two doubles that the error bound allows
    // either neighbour. Sine and cosine are judged apart, so one argument can count twice.
    if (!trigonometry::RoundsToHigh(quick.sine, trigonometry::QuickPathError)) {
      ++left;
      ASSERT_EQ(Bits(trigonometry::PreciseSin(x)), Bits(mpfr.Sin(x))) << "sin " << Hex(x);
    }
    if (!trigonometry::RoundsToHigh(quick.cosine, trigonometry::QuickPathError)) {
      ++left;
      ASSERT_EQ(Bits(trigonometry::PreciseCos(x)), Bits(mpfr.Cos(x))) << "cos " << Hex(x);
    }
  }
  // Without a single rejected pair the assertions above would never run and the test would pass
  // empty; other seeds or counts must still leave some.
  EXPECT_GT(left, 0);
  RecordProperty("LeftToThePrecisePath", left);
}

// Checks the precise path also where the quick path would have settled the result, so an error in
// it cannot hide behind the quick one. Tiny arguments are not skipped here.
TEST(Trigonometry, PrecisePathIsRightOnRandomArguments) {
  test::MpfrReference mpfr;
  std::vector<double> arguments = LogarithmicArguments(10000 / Share, 8, 993);
  const std::vector<double> uniform = UniformArguments(10000 / Share, 9);
  arguments.insert(arguments.end(), uniform.begin(), uniform.end());
  arguments.push_back(ClosestToHalfPiMultiple);
  for (const double x : arguments) {
    ASSERT_EQ(Bits(trigonometry::PreciseSin(x)), Bits(mpfr.Sin(x))) << "sin " << Hex(x);
    ASSERT_EQ(Bits(trigonometry::PreciseCos(x)), Bits(mpfr.Cos(x))) << "cos " << Hex(x);
  }
}

TEST(Trigonometry, RoundingTestStopsShortOfTheMidpoint) {
  struct Case {
    DoubleDouble value;
    bool rounds;
  };
  const double err = 0x1p-66;  // relative, so 2^-66 around 1
  // Around 1 the doubles are 2^-52 apart above and 2^-53 below, so the midpoints lie at +2^-53 and
  // -2^-54. In the third case 2^-53 - 2^-67 plus the error 2^-66 passes the midpoint, hence false.
  // At 0.1875 the error shrinks to about 2^-68.4, which clears a gap of 2^-68 but not one of
  // 2^-70; an absolute 2^-66 would reject both.
  const Case cases[] = {
      {{1.0, 0x1p-54}, true},             // half-way to the midpoint above
      {{1.0, 0x1p-53 - 0x1p-65}, true},   // 2^-65 short of it: clear by 2^-66
      {{1.0, 0x1p-53 - 0x1p-67}, false},  // within the error
      {{1.0, -0x1p-55}, true},            // below 1 the midpoint is 2^-54 away
      {{1.0, -0x1p-54 + 0x1p-67}, false},
      {{1.0, 0.0}, true},
      {{-1.0, -0x1p-53 + 0x1p-65}, true},  // the same outward, negative
      {{-1.0, 0x1p-54 - 0x1p-67}, false},
      {{0x1.8p-3, 0x1p-56 - 0x1p-68}, true},  // 2^-56 is half an ulp at 0.1875
      {{0x1.8p-3, 0x1p-56 - 0x1p-70}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trigonometry::RoundsToHigh(c.value, err), c.rounds)
        << Hex(c.value.hi) << " + " << Hex(c.value.lo);
  }
}

TEST(Trigonometry, SpecialArgumentsAsIeeeArithmeticHasThem) {
  const double subnormal = std::numeric_limits<double>::denorm_min() * 12345;
  // For these arguments the sine rounds to the argument itself. At 2^-30 the cubic term is about
  // 2^-92.6, far below the half-spacing of 2^-84, and the cosine falls short of 1 by only 2^-61.
  for (const double zeroOrTiny : {0.0, -0.0, subnormal, -subnormal, 0x1p-1022, -0x1p-30}) {
    for (const double sine :
         {Sin(zeroOrTiny), SinCos(zeroOrTiny).sine, trigonometry::PreciseSin(zeroOrTiny)}) {
      EXPECT_EQ(Bits(sine), Bits(zeroOrTiny)) << Hex(zeroOrTiny);
    }
    for (const double cosine :
         {Cos(zeroOrTiny), SinCos(zeroOrTiny).cosine, trigonometry::PreciseCos(zeroOrTiny)}) {
      EXPECT_EQ(cosine, 1.0) << Hex(zeroOrTiny);
    }
  }
  // A NaN has to come through as a NaN and not raise a range violation, so a range check must not
  // treat a failed comparison as being outside.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(Sin(nan)));
  EXPECT_TRUE(std::isnan(Cos(nan)));
  EXPECT_TRUE(std::isnan(SinCos(nan).sine));
  EXPECT_TRUE(std::isnan(SinCos(nan).cosine));
  EXPECT_TRUE(std::isnan(trigonometry::PreciseSin(nan)));
  EXPECT_TRUE(std::isnan(trigonometry::PreciseCos(nan)));
}

// The domain's end is in it; the next double, the infinities and anything
// beyond are range violations, reported as a run reports them.
TEST(Trigonometry, ArgumentsBeyondTheDomainAreRangeViolations) {
  test::MpfrReference mpfr;
  EXPECT_EQ(Bits(Sin(TrigonometryDomain)), Bits(mpfr.Sin(TrigonometryDomain)));
  EXPECT_EQ(Bits(Cos(-TrigonometryDomain)), Bits(mpfr.Cos(-TrigonometryDomain)));
  // Doubles just above 2^20 are 2^-32 apart, about 2.3e-10, which is the final 2 in the message
  // expected below.
  const double beyond = std::nextafter(TrigonometryDomain, 2 * TrigonometryDomain);
  const double inf = std::numeric_limits<double>::infinity();
  for (const double x : {beyond, -beyond, 3.0e6, inf, -inf}) {
    EXPECT_THROW(Sin(x), RangeViolation) << x;
    EXPECT_THROW(Cos(x), RangeViolation) << x;
    EXPECT_THROW(SinCos(x), RangeViolation) << x;
    EXPECT_THROW(trigonometry::PreciseSin(x), RangeViolation) << x;
    EXPECT_THROW(trigonometry::PreciseCos(x), RangeViolation) << x;
  }
  // Should Sin not throw, the catch block is passed over in silence; the EXPECT_THROW on the same
  // argument above is what reports that case.
  try {
    Sin(beyond);
  } catch (const RangeViolation& violation) {
    EXPECT_EQ(RunTimeErrorReport(violation),
              "Runtime error 201: range check error: argument of Sin is 1048576.0000000002, "
              "outside -1048576 .. 1048576");
  }
}

// ---------------------------------------------------------------------------
// The constants, against MPFR.

TEST(TrigonometryConstants, TwoOverPiIsTheNearestDouble) {
  Wide twoOverPi;
  mpfr_const_pi(*twoOverPi, MPFR_RNDN);
  mpfr_ui_div(*twoOverPi, 2, *twoOverPi, MPFR_RNDN);
  EXPECT_EQ(trigonometry::TwoOverPi, mpfr_get_d(*twoOverPi, MPFR_RNDN));
}

TEST(TrigonometryConstants, HalfPiPartsMultiplyExactlyAndSumToHalfPi) {
  using namespace trigonometry;
  // Each of the first four parts is a whole number of units of its grid, at most 2^33 of them.
  // Times an integer of up to 20 bits this stays within 2^53, so the product is exact in a double.
  const double parts[] = {C1, C2, C3, C4};
  const int grids[] = {32, 65, 98, 131};
  for (int i = 0; i < 4; ++i) {
    const double units = std::ldexp(parts[i], grids[i]);
    EXPECT_EQ(units, std::trunc(units)) << "C" << i + 1;
    EXPECT_LE(std::fabs(units), 0x1p33) << "C" << i + 1;
  }
  Wide rest;
  mpfr_const_pi(*rest, MPFR_RNDN);
  mpfr_div_2ui(*rest, *rest, 1, MPFR_RNDN);
  for (const double part : {C1, C2, C3, C4, C5}) {
    // What remains after all five parts is the error of their sum; a double pi/2 could not show
    // it, so the subtraction runs at 1000 bits.
    mpfr_sub_d(*rest, *rest, part, MPFR_RNDN);
  }
  EXPECT_LE(std::fabs(mpfr_get_d(*rest, MPFR_RNDN)), 0x1p-185);
  // Half a unit of C4's grid of 2^-131: C4 is rounded to nearest, and C5 takes up what is left.
  EXPECT_LE(std::fabs(C5), 0x1p-132);
}

TEST(TrigonometryConstants, FixedHalfPiIsHalfPiTruncatedTo256Bits) {
  Wide value;
  mpfr_set_ui(*value, 0, MPFR_RNDN);
  for (std::size_t i = 0; i < trigonometry::FixedHalfPi.size(); ++i) {
    Wide limb;
    mpfr_set_ui(*limb, trigonometry::FixedHalfPi[i], MPFR_RNDN);
    // Limb 0 is the least significant and weighs 2^-256; limb 8 weighs 2^0 and holds the integer
    // part 1 of pi/2.
    mpfr_mul_2si(*limb, *limb, 32 * static_cast<long>(i) - 256, MPFR_RNDN);
    mpfr_add(*value, *value, *limb, MPFR_RNDN);
  }
  Wide rest;
  mpfr_const_pi(*rest, MPFR_RNDN);
  mpfr_div_2ui(*rest, *rest, 1, MPFR_RNDN);
  mpfr_sub(*rest, *rest, *value, MPFR_RNDN);
  // A remainder that is not negative and below one last-place unit means truncation; a value
  // rounded up would come out negative here.
  EXPECT_GE(mpfr_sgn(*rest), 0);
  EXPECT_LT(mpfr_get_d(*rest, MPFR_RNDN), 0x1p-256);
}

TEST(TrigonometryConstants, TableHoldsSineAndCosineToTwiceTheBits) {
  Wide exact;
  Wide pair;
  for (std::size_t i = 0; i < trigonometry::Table.size(); ++i) {
    const trigonometry::TableEntry& entry = trigonometry::Table[i];
    for (const bool sine : {true, false}) {
      mpfr_set_ui(*exact, static_cast<unsigned long>(i), MPFR_RNDN);
      // Entry i stands for the angle i / 256, exact in binary, so the reference has no error from
      // the argument.
      mpfr_div_2ui(*exact, *exact, 8, MPFR_RNDN);
      if (sine) {
        mpfr_sin(*exact, *exact, MPFR_RNDN);
      } else {
        mpfr_cos(*exact, *exact, MPFR_RNDN);
      }
      const double hi = sine ? entry.sinHi : entry.cosHi;
      const double lo = sine ? entry.sinLo : entry.cosLo;
      EXPECT_EQ(hi, mpfr_get_d(*exact, MPFR_RNDN)) << i;
      // The low part must be the nearest double to what the table's own high part leaves, so a
      // wrong high part fails both checks. Entry 0 has a zero low part for sine and cosine.
      mpfr_sub_d(*exact, *exact, hi, MPFR_RNDN);
      EXPECT_EQ(lo, mpfr_get_d(*exact, MPFR_RNDN)) << i;
    }
  }
}

}  // namespace
}  // namespace veldran
