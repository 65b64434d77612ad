#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldran {

// The largest value any setting takes; the caller checks every value of a
// sweep against its own setting's rule afterwards.
inline constexpr int LargestSweepValue = 99;

// The values of a sweep, or why there are none: exactly one of the two is
// filled.
struct SweepList {
  std::vector<int> values;
  std::string error;

  bool Ok() const { return error.empty(); }
};

// Reads the values one setting runs through:
//   "10"       a single value;
//   "2,4,8"    a list, in the order given, each value once;
//   "0:99:3"   a range start:stop:step with start <= stop and step >= 1,
//              which runs start, start + step, ... up to stop, and includes
//              stop when a step lands on it.
// Every number is written in decimal digits only (no sign, no blank, no
// empty item) and lies within 0 ... LargestSweepValue; a step lies within
// 1 ... LargestSweepValue. A list and a range cannot be mixed. The error
// quotes the text and names what is wrong, e.g.
// "bad range '0:99:0': the step must be at least 1".
SweepList ParseSweepList(std::string_view text);

}  // namespace veldran
