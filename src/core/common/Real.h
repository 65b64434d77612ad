#pragma once

#include <numbers>

namespace veldran {

// The floating-point type of every non-integer value of the simulation.
using Real = double;

// Angles are radians; these are exact to the last bit of a Real.
inline constexpr Real Pi = std::numbers::pi_v<Real>;
inline constexpr Real TwoPi = 2.0 * Pi;
inline constexpr Real HalfPi = Pi / 2.0;

}  // namespace veldran
