#pragma once

#include <string>

namespace veldran {

// The shortest decimal text that reads back as the same double, in the form
// std::to_chars gives without a format: fixed or scientific, whichever has
// fewer characters (fixed on a tie); "inf", "-inf", "nan" otherwise.
std::string ShortestDecimal(double value);

// The same text, found by asking printf for one, two, ... significant
// digits until the value reads back. It is what ShortestDecimal gives where
// the standard library has no floating-point std::to_chars.
std::string ShortestDecimalBySearch(double value);

}  // namespace veldran
