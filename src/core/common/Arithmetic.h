#pragma once

#include <cstdint>

#include "common/Real.h"

namespace veldran {

// Nearest integer, halves away from zero, as a signed 32-bit value. A value
// that does not fit 32 bits is a RangeViolation.
std::int32_t Round(Real x);

// Stores a 32-bit result into a signed 16-bit variable; what names the value
// in the report when it does not fit.
std::int16_t Narrow16(std::int32_t value, const char* what);

}  // namespace veldran
