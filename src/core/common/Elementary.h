#pragma once

#include "common/Real.h"

// The natural logarithm and exponential made of IEEE basic operations only
// (+ - * / and the bits of a double), so that their bits are the program's
// own on every processor, C library and in WebAssembly, unlike libm's.
// Both are within one ulp of the true value (the tests measure how close
// against MPFR); neither is correctly rounded.
namespace veldran {

namespace elementary {

// ln 2 as Ln2High + Ln2Low: Ln2High has 42 significant bits, so that
// e Ln2High is exact for every binary exponent e of a double; Ln2Low is
// the rest, rounded.
inline constexpr double Ln2High = 0x1.62e42fefa38p-1;
inline constexpr double Ln2Low = 0x1.ef35793c7673p-45;
inline constexpr double Sqrt2 = 0x1.6a09e667f3bcdp+0;

// 2 / (2k + 1), k = 1 ... 10: the series of atanh beyond its first term.
inline constexpr double LogSeries[10] = {2.0 / 3.0,  2.0 / 5.0,  2.0 / 7.0,  2.0 / 9.0,
                                         2.0 / 11.0, 2.0 / 13.0, 2.0 / 15.0, 2.0 / 17.0,
                                         2.0 / 19.0, 2.0 / 21.0};

}  // namespace elementary

// ln x for every double: -infinity at +-0, NaN for x < 0 and NaN, +infinity
// at +infinity; subnormal x are scaled up by 2^54 first, exactly.
//
// x = 2^e m with m in [sqrt(1/2), sqrt(2)), so ln x = e ln 2 + ln m, and
// with m = 1 + f and s = f / (2 + f),
//
//   ln m = 2 atanh s = 2s + s R,   R = 2s^2/3 + 2s^4/5 + 2s^6/7 + ...,
//
// a series in s^2 <= 0.0295 whose ten terms (LogSeries) leave less than
// 2^-58 of ln m. As 2s = f - s f, ln m = f - (f^2/2 - s (f^2/2 + R)): the
// leading f is exact and every rounded part is a small share of the sum.
// The same in every lane of a lane set: common/ElementaryLanes.inc.
Real NaturalLog(Real x);

// e^x for every double: +infinity above ln(2^1024) (709.78...), 0 below
// the smallest subnormal's half, NaN for NaN.
//
// x = k ln 2 + r with k the integer nearest x / ln 2 and |r| <= ln 2 / 2,
// r taken as (x - k Ln2High) - k Ln2Low; e^r = 1 + (r + r^2/2! + ... +
// r^13/13!), whose tail beyond r^13 is below 2^-58 of it; e^x = 2^k e^r,
// the scaling split in two where 2^k alone is not a normal double. A
// subnormal result is rounded twice and may be one ulp off.
Real NaturalExp(Real x);

}  // namespace veldran
