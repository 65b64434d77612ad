#pragma once

#include <cstdint>

#include "common/Real.h"

namespace veldran {

// The reports of the two checks below, kept out of line.
[[noreturn]] void RefuseRound(Real x);
[[noreturn]] void RefuseNarrow16(std::int32_t value, const char* what);

// The values Round takes: those whose nearest integer fits 32 bits.
inline constexpr Real RoundableBelow = -2147483648.5;
inline constexpr Real RoundableAbove = 2147483647.5;
// The values Narrow16 takes.
inline constexpr std::int32_t Narrow16Low = -32768;
inline constexpr std::int32_t Narrow16High = 32767;

// Nearest integer, halves away from zero, as a signed 32-bit value. A value
// that does not fit 32 bits is a RangeViolation. Rounded without a library
// call: the fraction left by truncation is exact, and a half or more of it
// rounds away from zero.
inline std::int32_t Round(Real x) {
  if (!(x > RoundableBelow && x < RoundableAbove)) {  // NaN fails too
    RefuseRound(x);
  }
  const auto truncated = static_cast<std::int64_t>(x);
  const Real fraction = x - static_cast<Real>(truncated);
  // Added as numbers, not chosen by branches: the fraction of a measured
  // value is a coin toss that no branch predictor can guess.
  const std::int64_t away = static_cast<std::int64_t>(fraction >= 0.5) -
                            static_cast<std::int64_t>(fraction <= -0.5);
  return static_cast<std::int32_t>(truncated + away);
}

// Stores a 32-bit result into a signed 16-bit variable; what names the value
// in the report when it does not fit.
inline std::int16_t Narrow16(std::int32_t value, const char* what) {
  if (value < Narrow16Low || value > Narrow16High) {
    RefuseNarrow16(value, what);
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace veldran
