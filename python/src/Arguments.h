#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace veldran::python {

namespace py = pybind11;

// A Python int (or an integer that NumPy or another library hands over) as
// an unsigned 64-bit value within least ... most. A float, a bool or any
// other type is a TypeError and a value outside the bounds a ValueError,
// both naming the argument.
std::uint64_t UnsignedArgument(py::handle value, const char* name, std::uint64_t least = 0,
                               std::uint64_t most = std::numeric_limits<std::uint64_t>::max());

// A Python int (or an integer that NumPy or another library hands over) as
// its decimal text, for the study engine to check as it checks a command
// line's. A float, a bool or any other type is a TypeError naming the
// argument.
std::string CountText(py::handle value, const char* name);

// The seeds of many runs: a NumPy array of an integer type, or any iterable
// of ints, each 0 ... 2**64 - 1.
std::vector<std::uint64_t> SeedList(py::handle seeds);

}  // namespace veldran::python
