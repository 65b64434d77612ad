#include "common/Trigonometry.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/BitCast.h"
#include "common/RangeViolation.h"
#include "common/TrigonometryConstants.h"

// Double-double arithmetic needs every operation rounded once to double:
// no wider intermediate format (FLT_EVAL_METHOD 0) and, from the build, no
// contraction into fused multiply-adds.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double");

namespace veldran {

namespace trigonometry {

namespace {

// Taylor coefficients, each the double nearest to the fraction.
constexpr double S3 = -1.0 / 6.0;
constexpr double S5 = 1.0 / 120.0;
constexpr double S7 = -1.0 / 5040.0;
constexpr double K4 = 1.0 / 24.0;
constexpr double K6 = -1.0 / 720.0;

// Below this magnitude sin x rounds to x and cos x to 1: sin x lies within
// |x|^3/6 < 2^-56 |x| of x and cos x within x^2/2 < 2^-55 of 1, closer than
// any midpoint between doubles (at least 2^-54 |x| from x, 2^-54 from 1).
constexpr double TinyArgument = 0x1p-27;

// ---------------------------------------------------------------------------
// Error-free transformations (Knuth, Dekker, Veltkamp).

// a + b exactly.
DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bPart = s - a;
  const double aPart = s - bPart;
  return {s, (a - aPart) + (b - bPart)};
}

// a + b exactly, when |a| >= |b| or a = 0.
DoubleDouble FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a as hi + lo, each of 26 significant bits at most.
DoubleDouble Split(double a) {
  const double scaled = 134217729.0 * a;  // 2^27 + 1
  const double hi = scaled - (scaled - a);
  return {hi, a - hi};
}

// a * b exactly, for |a|, |b| <= 1 and products far above the subnormals.
DoubleDouble TwoProduct(double a, double b) {
  const double p = a * b;
  const DoubleDouble x = Split(a);
  const DoubleDouble y = Split(b);
  const double e = (((x.hi * y.hi - p) + x.hi * y.lo) + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
}

// ---------------------------------------------------------------------------
// The quick path and its error.
//
// Reduction. For 0 < a = |x| <= 2^20, k = round(a 2/pi) < 2^20 and the
// reduced argument r = a - k pi/2 lies within pi/4 + 2^-31. No double in the
// domain comes closer to a multiple of pi/2 than 2^-60.4 (the continued
// fraction of 2^e 2/pi for every binade; the closest is near 45.55), so
// |r| >= 2^-60.4 when k > 0. With k > 0, a >= 0.78:
//   d = a - k C1 is exact (both are multiples of ulp(a) >= 2^-53, |d| < 1);
//   s1 = d - k C2, s2 = s1 - k C3, s3 = s2 - k C4 by TwoSum, exact with
//   their errors e1, e2, e3. Each sum is itself exact (its error 0) unless
//   |r| >= 2^-13, 2^-46, 2^-79 respectively: d - k C2 lies on the grid
//   2^-65, so below 2^-12 it is a double; so on down the grids. A nonzero
//   ei is thus at most 2^-53 |si| <= 2^-52.9 |r|.
//   lo = ((e1 + e2) + e3) - k C5 rounds three times, each error below
//   2^-53 (3.1 2^-53 |r| + 2^-112) < 2^-103 |r|, and k C5 once (2^-165); the
//   dropped k d is below 2^-165. So r_hi + r_lo = TwoSum(s3, lo) is within
//   2^-100 |r| of r, which moves sin r by 2^-99.8 relative and cos r less.
//
// Evaluation. With i = floor(256 |r_hi|), a_i = i/256 and b = |r| - a_i in
// [-2^-100, 2^-8) as b_hi + b_lo (exact: r_hi - a_i is exact on the grid of
// r_hi), and with sin a_i, cos a_i from the table (2^-106):
//   sin r = sin a_i + sin a_i (cos b - 1) + cos a_i sin b,
//   cos r = cos a_i + cos a_i (cos b - 1) - sin a_i sin b.
// zz = b_hi^2 + 2 b_hi b_lo is within 2.01 2^-53 of b^2, relative.
//   ts = zz (S3 + zz (S5 + zz S7)) for sin b / b - 1 (|ts| < 2^-18.58):
//   dropped terms 2^-82.5; zz, S3 and two roundings at full weight give
//   5.02 2^-53 |ts| < 2^-69.25. sin b = b_hi + (b_lo + b_hi ts): two more
//   roundings and the dropped b_lo ts, 2^-71.58 |b| each, so sin b is
//   within Es = 2^-68.62 |b|.
//   tc = zz (-1/2 + zz (K4 + zz K6)) for cos b - 1 (|tc| <= 2^-17): dropped
//   b^8/8! < 2^-79.3, zz and two roundings 4.01 2^-53 |tc|: within 2^-68.
// The result is TwoSum of the two leading terms (exact) plus a sum of small
// terms below 4 2^-53 (S + b) (the leading terms' errors and the tables'
// low parts; their roundings 2^-104) and of the middle terms, for the sine
// sin_hi tc and cos_hi (sin b - b_hi), below 2^-17 S and 2^-18.58 C b.
// Writing S = sin a_i and C = cos a_i, the sine's error is at most
//   S (2^-68 tc + 2^-70 product + 2^-70 dropped sin_lo tc + 2 2^-70
//      roundings of the middle and final sums)        =  2^-67 S
//   + C b (2^-68.62 Es + 4 2^-71.58 alike)              =  2^-68.05 C b
// and, with a_i, b >= 0, the sine is at least (S + C b)(1 - 2^-16): the
// relative error is below 2^-66.99. The cosine likewise: at most 2^-67 C
// + 2^-68.05 S b, with cos r >= C (1 - 2^-7.9) - S b and S b < 2^-8.4: below
// 2^-66.98. With the reduction's 2^-99.8 the bound is 2^-66.97;
// QuickPathError = 2^-66 leaves a factor of 1.96 for the (1 + 2^-53)
// factors the sums above leave out.

// |x| = k pi/2 + r, with r as a double-double and the quarter k mod 4.
struct Reduced {
  DoubleDouble r;
  int quarter;
};

Reduced ReduceByHalfPi(double a) {
  // Adding and subtracting 1.5 2^52 rounds to an integer, ties to even.
  // With k = 0 every step below is exact and r = a.
  const double k = (a * TwoOverPi + 0x1.8p52) - 0x1.8p52;
  const double d = a - k * C1;
  const DoubleDouble s1 = TwoSum(d, -(k * C2));
  const DoubleDouble s2 = TwoSum(s1.hi, -(k * C3));
  const DoubleDouble s3 = TwoSum(s2.hi, -(k * C4));
  const double lo = ((s1.lo + s2.lo) + s3.lo) - k * C5;
  return {TwoSum(s3.hi, lo), static_cast<int>(static_cast<std::int64_t>(k) & 3)};
}

// v times +-1, exactly.
DoubleDouble Scaled(DoubleDouble v, double sign) {
  return {sign * v.hi, sign * v.lo};
}

// sin r and cos r for r >= 0 below pi/4 + 2^-31.
SineCosinePair SinCosOfReduced(DoubleDouble r) {
  const int i = static_cast<int>(r.hi * TableSteps);
  const TableEntry& t = Table[static_cast<std::size_t>(i)];
  const DoubleDouble b = TwoSum(r.hi - static_cast<double>(i) / TableSteps, r.lo);

  const double zz = b.hi * b.hi + 2.0 * b.hi * b.lo;
  const double ts = zz * (S3 + zz * (S5 + zz * S7));
  const double sinBLo = b.lo + b.hi * ts;               // sin b = b.hi + sinBLo
  const double tc = zz * (-0.5 + zz * (K4 + zz * K6));  // cos b - 1

  const DoubleDouble p = TwoProduct(t.cosHi, b.hi);
  const DoubleDouble sinLead = TwoSum(t.sinHi, p.hi);
  const double sinSmall = ((sinLead.lo + p.lo) + t.sinLo) + t.cosLo * b.hi;
  const double sinMiddle = t.sinHi * tc + t.cosHi * sinBLo;

  const DoubleDouble q = TwoProduct(t.sinHi, b.hi);
  const DoubleDouble cosLead = TwoSum(t.cosHi, -q.hi);
  const double cosSmall = ((cosLead.lo - q.lo) + t.cosLo) - t.sinLo * b.hi;
  const double cosMiddle = t.cosHi * tc - t.sinHi * sinBLo;

  return {FastTwoSum(sinLead.hi, sinSmall + sinMiddle),
          FastTwoSum(cosLead.hi, cosSmall + cosMiddle)};
}

// sin x and cos x from sin r and cos r of |x| = k pi/2 + r: with an odd
// quarter sin x is +-cos r and cos x +-sin r; the signs follow the quarter
// and, for the sine, the sign of x. Taken without a branch on the quarter,
// which varies from one argument to the next.
struct Unfolding {
  int odd;
  double sineSign;
  double cosineSign;
};

Unfolding UnfoldingOf(double x, int quarter) {
  return {quarter & 1, std::copysign(1.0, x) * (1.0 - static_cast<double>(quarter & 2)),
          1.0 - static_cast<double>((quarter + 1) & 2)};
}

}  // namespace

SineCosinePair QuickSinCos(double x) {
  const Reduced reduced = ReduceByHalfPi(std::fabs(x));
  const double rSign = std::copysign(1.0, reduced.r.hi);
  const SineCosinePair folded = SinCosOfReduced(Scaled(reduced.r, rSign));
  const std::array<DoubleDouble, 2> ofR = {Scaled(folded.sine, rSign), folded.cosine};
  const Unfolding unfolding = UnfoldingOf(x, reduced.quarter);
  return {Scaled(ofR[unfolding.odd], unfolding.sineSign),
          Scaled(ofR[1 - unfolding.odd], unfolding.cosineSign)};
}

bool RoundsToHigh(DoubleDouble value, double relativeError) {
  // The true value lies within relativeError |hi| of hi + lo; it rounds to
  // hi when that interval stays short of the midpoint between hi and its
  // neighbour on the side of lo (the nearer one, below, when lo = 0). The
  // side is taken by arithmetic, not by a branch: lo's sign is anyone's
  // guess.
  const double magnitude = std::fabs(value.hi);
  const double outward = value.lo * std::copysign(1.0, value.hi);
  const auto bits = BitCast<std::uint64_t>(magnitude);
  const double halfAbove = (BitCast<double>(bits + 1) - magnitude) * 0.5;
  const double halfBelow = (magnitude - BitCast<double>(bits - 1)) * 0.5;
  const double midpoint = halfBelow + (halfAbove - halfBelow) * static_cast<double>(outward > 0);
  // Rounding is monotone and the midpoint a double: when the exact sum
  // reaches it, the rounded one does too.
  return std::fabs(outward) + relativeError * magnitude < midpoint;
}

// ---------------------------------------------------------------------------
// The precise path: unsigned fixed point with 32 integer and 256 fraction
// bits in nine 32-bit limbs, least significant first. Every operation is
// exact or truncates below 2^-256 (one unit).

namespace {

constexpr int Limbs = 9;
constexpr int FractionBits = 256;
using Fixed = std::array<std::uint32_t, Limbs>;

Fixed FixedOne() {
  Fixed one{};
  one[Limbs - 1] = 1;
  return one;
}

bool IsZero(const Fixed& a) {
  return std::all_of(a.begin(), a.end(), [](std::uint32_t limb) { return limb == 0; });
}

bool Less(const Fixed& a, const Fixed& b) {
  for (int i = Limbs - 1; i >= 0; --i) {
    if (a[i] != b[i]) {
      return a[i] < b[i];
    }
  }
  return false;
}

Fixed Add(const Fixed& a, const Fixed& b) {
  Fixed sum{};
  std::uint64_t carry = 0;
  for (int i = 0; i < Limbs; ++i) {
    const std::uint64_t t = std::uint64_t{a[i]} + b[i] + carry;
    sum[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  return sum;
}

// a - b for a >= b.
Fixed Subtract(const Fixed& a, const Fixed& b) {
  Fixed difference{};
  std::uint64_t borrow = 0;
  for (int i = 0; i < Limbs; ++i) {
    const std::uint64_t t = std::uint64_t{a[i]} - b[i] - borrow;
    difference[i] = static_cast<std::uint32_t>(t);
    borrow = (t >> 32) & 1;
  }
  return difference;
}

Fixed MultiplyBySmall(const Fixed& a, std::uint32_t n) {
  Fixed product{};
  std::uint64_t carry = 0;
  for (int i = 0; i < Limbs; ++i) {
    const std::uint64_t t = std::uint64_t{a[i]} * n + carry;
    product[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  return product;
}

// a / n, truncated.
Fixed DivideBySmall(const Fixed& a, std::uint32_t n) {
  Fixed quotient{};
  std::uint64_t remainder = 0;
  for (int i = Limbs - 1; i >= 0; --i) {
    const std::uint64_t t = (remainder << 32) | a[i];
    quotient[i] = static_cast<std::uint32_t>(t / n);
    remainder = t % n;
  }
  return quotient;
}

// a b, truncated; for products below 2^32.
Fixed Multiply(const Fixed& a, const Fixed& b) {
  std::array<std::uint32_t, 2 * Limbs> full{};
  for (int i = 0; i < Limbs; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < Limbs; ++j) {
      const std::uint64_t t = std::uint64_t{a[i]} * b[j] + full[i + j] + carry;
      full[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    full[i + Limbs] = static_cast<std::uint32_t>(carry);
  }
  Fixed product{};
  std::copy(full.begin() + (Limbs - 1), full.begin() + (2 * Limbs - 1), product.begin());
  return product;
}

bool BitAt(const Fixed& a, int position) {
  return ((a[position / 32] >> (position % 32)) & 1) != 0;
}

int HighestBit(const Fixed& a) {
  for (int i = Limbs - 1; i >= 0; --i) {
    if (a[i] != 0) {
      int bit = 31;
      while (((a[i] >> bit) & 1) == 0) {
        --bit;
      }
      return 32 * i + bit;
    }
  }
  return -1;
}

// A positive normal double, exactly; its lowest bit must lie at 2^-256 or
// above, as it does from 2^-203 on.
Fixed FixedOf(double a) {
  const auto bits = BitCast<std::uint64_t>(a);
  const int exponent = static_cast<int>(bits >> 52);
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = exponent - 1075 + FractionBits;  // the position of the mantissa's lowest bit
  Fixed value{};
  for (int bit = 0; bit <= 52; ++bit) {
    if (((mantissa >> bit) & 1) != 0) {
      const int position = shift + bit;
      value[position / 32] |= std::uint32_t{1} << (position % 32);
    }
  }
  return value;
}

// The sum of the series term(0) - term(1) + term(2) - ..., each term made
// from the one before as term r^2 / (next(j)); the terms fall, and the sum
// is taken once they vanish below the last bit.
template <typename Divisor>
Fixed AlternatingSeries(Fixed term, const Fixed& r2, Divisor divisor) {
  Fixed added = term;
  Fixed subtracted{};
  for (std::uint32_t j = 1; !IsZero(term); ++j) {
    term = DivideBySmall(Multiply(term, r2), divisor(j));
    if (j % 2 == 1) {
      subtracted = Add(subtracted, term);
    } else {
      added = Add(added, term);
    }
  }
  return Subtract(added, subtracted);
}

// sin r = r - r^3/3! + ..., cos r = 1 - r^2/2! + ..., for 0 <= r < 1.
Fixed FixedSin(const Fixed& r) {
  return AlternatingSeries(r, Multiply(r, r),
                           [](std::uint32_t j) { return (2 * j) * (2 * j + 1); });
}
Fixed FixedCos(const Fixed& r) {
  return AlternatingSeries(FixedOne(), Multiply(r, r),
                           [](std::uint32_t j) { return (2 * j - 1) * (2 * j); });
}

// The error of the precise path's values, in units of 2^-256: the reduction
// subtracts k times pi/2 truncated (k < 2^20 units), and the series makes at
// most two truncations per term, each carried on damped (r^2 / (2j (2j+1))
// < 1/6), some 50 terms: below 2^20 + 2^8 units. Relative to the smallest
// value either function takes in the domain (0.9 r >= 2^-60.6), that is
// 2^-174.
constexpr int PreciseErrorBits = 21;

// The double nearest to the positive value v, known to within 2^21 units.
// The hardest sines and cosines of doubles to round lie some 2^-120 from a
// midpoint, relative, far outside this error; an undecided case would be
// reported, never rounded by chance.
double NearestDouble(const Fixed& v, double argument) {
  const int top = HighestBit(v);
  const int last = top - 52;  // the position of the result's last bit
  std::uint64_t mantissa = 0;
  for (int bit = top; bit >= last; --bit) {
    mantissa = (mantissa << 1) | (BitAt(v, bit) ? 1u : 0u);
  }
  // The rest below the last bit, against half of it.
  Fixed rest = v;
  for (int bit = last; bit < Limbs * 32; ++bit) {
    rest[bit / 32] &= ~(std::uint32_t{1} << (bit % 32));
  }
  Fixed half{};
  half[(last - 1) / 32] = std::uint32_t{1} << ((last - 1) % 32);
  Fixed error{};
  error[PreciseErrorBits / 32] = std::uint32_t{1} << (PreciseErrorBits % 32);
  const Fixed distance = Less(rest, half) ? Subtract(half, rest) : Subtract(rest, half);
  if (!Less(error, distance)) {
    throw std::runtime_error("sine or cosine of " + std::to_string(argument) +
                             " lies too close to a midpoint to round");
  }
  mantissa += Less(half, rest) ? 1 : 0;
  return std::ldexp(static_cast<double>(mantissa), last - FractionBits);
}

struct FixedReduced {
  Fixed r;
  bool negative;
  int quarter;
};

FixedReduced FixedReduceByHalfPi(double a) {
  // The same quotient as the quick path's.
  const double k = (a * TwoOverPi + 0x1.8p52) - 0x1.8p52;
  const Fixed x = FixedOf(a);
  const Fixed multiple = MultiplyBySmall(FixedHalfPi, static_cast<std::uint32_t>(k));
  const bool negative = Less(x, multiple);
  return {negative ? Subtract(multiple, x) : Subtract(x, multiple), negative,
          static_cast<int>(static_cast<std::int64_t>(k) & 3)};
}

// The value of sin x (sine true) or cos x for 2^-27 <= |x| <= 2^20.
double PreciseValue(double x, bool sine) {
  const FixedReduced reduced = FixedReduceByHalfPi(std::fabs(x));
  const Unfolding unfolding = UnfoldingOf(x, reduced.quarter);
  // sin r = -sin |r| for a negative r.
  const bool ofSinR = sine == (unfolding.odd == 0);
  const double rSign = ofSinR && reduced.negative ? -1.0 : 1.0;
  const Fixed value = ofSinR ? FixedSin(reduced.r) : FixedCos(reduced.r);
  return (sine ? unfolding.sineSign : unfolding.cosineSign) * rSign * NearestDouble(value, x);
}

}  // namespace

}  // namespace trigonometry

// ---------------------------------------------------------------------------
// The special cases, shared by both paths.

namespace {

enum class ArgumentKind { Regular, Tiny, NotANumber };

ArgumentKind KindOf(double x, const char* function) {
  if (std::isnan(x)) {
    return ArgumentKind::NotANumber;
  }
  const double magnitude = std::fabs(x);
  if (!(magnitude <= TrigonometryDomain)) {
    constexpr auto limit = static_cast<std::int64_t>(TrigonometryDomain);
    throw RangeViolation::ForReal(std::string("argument of ") + function, x, -limit, limit);
  }
  return magnitude < trigonometry::TinyArgument ? ArgumentKind::Tiny : ArgumentKind::Regular;
}

}  // namespace

namespace trigonometry {

double PreciseSin(double x) {
  switch (KindOf(x, "Sin")) {
    case ArgumentKind::NotANumber:
    case ArgumentKind::Tiny:
      return x;
    default:
      return PreciseValue(x, true);
  }
}

double PreciseCos(double x) {
  switch (KindOf(x, "Cos")) {
    case ArgumentKind::NotANumber:
      return x;
    case ArgumentKind::Tiny:
      return 1.0;
    default:
      return PreciseValue(x, false);
  }
}

}  // namespace trigonometry

namespace {

double Rounded(const trigonometry::DoubleDouble& value, double x, bool sine) {
  if (trigonometry::RoundsToHigh(value, trigonometry::QuickPathError)) {
    return value.hi;
  }
  return sine ? trigonometry::PreciseSin(x) : trigonometry::PreciseCos(x);
}

}  // namespace

SineCosine SinCos(Real x) {
  switch (KindOf(x, "SinCos")) {
    case ArgumentKind::NotANumber:
      return {x, x};
    case ArgumentKind::Tiny:
      return {x, 1.0};
    default:
      break;
  }
  const trigonometry::SineCosinePair quick = trigonometry::QuickSinCos(x);
  return {Rounded(quick.sine, x, true), Rounded(quick.cosine, x, false)};
}

Real Sin(Real x) {
  if (KindOf(x, "Sin") != ArgumentKind::Regular) {
    return trigonometry::PreciseSin(x);
  }
  return Rounded(trigonometry::QuickSinCos(x).sine, x, true);
}

Real Cos(Real x) {
  if (KindOf(x, "Cos") != ArgumentKind::Regular) {
    return trigonometry::PreciseCos(x);
  }
  return Rounded(trigonometry::QuickSinCos(x).cosine, x, false);
}

}  // namespace veldran
