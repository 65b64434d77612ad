#pragma once

#include <string>

namespace veldran {

// The shortest decimal text that reads back as exactly `value`, as
// std::to_chars(first, last, value) writes it: the fewest digits that
// round-trip (the nearest such number to the value), written plain
// ("0.00125", "1250") or with an exponent ("1.25e-05") whichever is
// shorter, plain on a tie.
std::string ShortestDecimal(double value);

// The same text worked out with the C library's correctly rounded printf
// and strtod, for a standard library without std::to_chars of a double
// (ShortestDecimal uses it there).
std::string ShortestDecimalByPrintf(double value);

}  // namespace veldran
