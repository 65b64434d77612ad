#pragma once

#include "common/Real.h"

namespace veldran {

// The sine and cosine every value of a run is made with: each result is the
// double nearest to the true sine or cosine of the double argument (a tie
// cannot occur), so the bits are a property of the program alone, the same
// on every processor, C library and optimisation level.
//
// Domain: |x| <= 2^20 (a run's angles stay below 2 pi times 29). NaN gives
// NaN, sin(+-0) = +-0, a subnormal x gives sin x = x and cos x = 1, as IEEE
// arithmetic has it. An argument outside the domain, infinities included,
// is a range violation, never a value.
inline constexpr Real TrigonometryDomain = 0x1p20;

Real Sin(Real x);
Real Cos(Real x);

struct SineCosine {
  Real sine;
  Real cosine;
};
// Both at once, from one reduction of the argument; the same bits as Sin and
// Cos.
SineCosine SinCos(Real x);

// The two paths the functions above take, open to the tests. The quick path
// evaluates in double-double arithmetic and keeps its result when the
// rounding test shows it rounds as the true value does; otherwise the
// precise path decides.
namespace trigonometry {

// hi + lo, with hi the double nearest to the sum.
struct DoubleDouble {
  double hi;
  double lo;
};

struct SineCosinePair {
  DoubleDouble sine;
  DoubleDouble cosine;
};

// The proven bound of the quick path's relative error, with margin.
inline constexpr double QuickPathError = 0x1p-66;

// sin x and cos x in double-double, each within QuickPathError of the true
// value (relative), for 2^-27 <= |x| <= 2^20.
SineCosinePair QuickSinCos(double x);

// Whether every number within relativeError of value.hi + value.lo rounds to
// value.hi.
bool RoundsToHigh(DoubleDouble value, double relativeError);

// sin x and cos x correctly rounded by evaluation in 256-bit fixed point,
// over the whole domain, with the same special cases as Sin and Cos.
double PreciseSin(double x);
double PreciseCos(double x);

}  // namespace trigonometry

}  // namespace veldran
