#include "common/Elementary.h"

#include <cstdint>
#include <type_traits>
#include <limits>

#include "common/BitCast.h"

namespace veldran {

// One lane: the logarithm of the run alone.
namespace one_lane {
constexpr int L = 1;
#include "common/LaneScalars.inc"
#include "common/PortableLanes.inc"

// The lane code, after the set.
#include "common/ElementaryLanes.inc"
}  // namespace one_lane

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

// 1.5 2^52: added and taken away again, it rounds a value below 2^51 in
// magnitude to the nearest integer, ties to even.
constexpr double RoundingShift = 0x1.8p52;
constexpr double InverseLn2 = 0x1.71547652b82fep+0;

// Beyond these e^x is no finite double, or rounds to 0: 1024 ln 2 rounded
// down, and ln 2^-1075 rounded up.
constexpr double LargestExponent = 0x1.62e42fefa39efp+9;
constexpr double SmallestExponent = -0x1.74910d52d3051p+9;

// 2^k for a k of the normal range, -1022 ... 1023, from its bits.
double PowerOfTwo(int k) {
  return BitCast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

// e^r - 1 for |r| <= ln 2 / 2: the Taylor series to r^13 / 13!.
double ExpMinusOne(double r) {
  double q = 1.0 / 6227020800.0;  // 1 / 13!
  q = q * r + 1.0 / 479001600.0;
  q = q * r + 1.0 / 39916800.0;
  q = q * r + 1.0 / 3628800.0;
  q = q * r + 1.0 / 362880.0;
  q = q * r + 1.0 / 40320.0;
  q = q * r + 1.0 / 5040.0;
  q = q * r + 1.0 / 720.0;
  q = q * r + 1.0 / 120.0;
  q = q * r + 1.0 / 24.0;
  q = q * r + 1.0 / 6.0;
  q = q * r + 0.5;
  return r + (r * r) * q;
}

}  // namespace

Real NaturalLog(Real x) {
  if (!(x > 0.0)) {
    return x == 0.0 ? -Infinity : NotANumber;
  }
  if (x == Infinity) {
    return x;
  }
  if (x < 0x1p-1022) {  // subnormal
    return one_lane::lanemath::LogOfNormal(x * 0x1p54, 54.0);
  }
  return one_lane::lanemath::LogOfNormal(x, 0.0);
}

Real NaturalExp(Real x) {
  if (x != x) {
    return x;
  }
  if (x > LargestExponent) {
    return Infinity;
  }
  if (x < SmallestExponent) {
    return 0.0;
  }
  const double k = (x * InverseLn2 + RoundingShift) - RoundingShift;
  const double r = (x - k * elementary::Ln2High) - k * elementary::Ln2Low;
  const double y = 1.0 + ExpMinusOne(r);
  const int power = static_cast<int>(k);  // -1075 ... 1024
  if (power > 1023) {
    return y * PowerOfTwo(1023) * PowerOfTwo(power - 1023);
  }
  if (power < -1022) {
    return y * PowerOfTwo(power + 54) * 0x1p-54;
  }
  return y * PowerOfTwo(power);
}

}  // namespace veldran
