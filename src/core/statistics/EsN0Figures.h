#pragma once

#include <optional>
#include <string>

namespace veldran {

// Es/N0 and the reference rate as they are written beside a measured point.
//
// Neither is a value of a run: both come from the C library's log10, exp and
// cos, whose last bit may differ between C libraries, while every front end
// must write the same bytes. So they are written rounded, far above that
// last bit: Es/N0 to 0.01 dB, the reference rate to 7 significant digits.
// A C library whose result falls on the other side of a rounding boundary
// is caught by the test that prints the whole finite set (NoiseLevel 0 to
// 99, M = 2, 4 and 8) against a table kept with the tests.

// A figure in dB rounded to 0.01 dB, as Es/N0 and Eb/N0 are written.
std::string DecibelsText(double decibels);

// Es/N0 of a full window in dB, 10 log10 of ModelEsN0; +infinity at
// NoiseLevel 0.
double EsN0Decibels(int noiseLevel);

// That figure rounded to 0.01 dB ("13.88", "-6.03"); none at NoiseLevel 0,
// where Es/N0 is infinite.
std::optional<std::string> EsN0DecibelsText(int noiseLevel);

// DpskSymbolErrorRate(M, ModelEsN0(noiseLevel)) to 7 significant digits
// ("1.234567e-05"); "0" at NoiseLevel 0, where no symbol errs, and for a
// rate below the smallest normal double (M = 2 and 4 at NoiseLevel 1).
std::string ReferenceRateText(int pskOrder, int noiseLevel);

// The mapping from NoiseLevel to Es/N0 holds for a full window of 42
// samples: WindowStart 1 to 29. A start of 0 analyses samples 1 to 41 and
// one of 30 to 35 fewer still; those windows no longer separate the
// carriers.
constexpr bool EsN0MappingHolds(int windowStart) {
  return windowStart >= 1 && windowStart <= 29;
}

}  // namespace veldran
