#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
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

// The seeds of many runs: a NumPy array of an integer type, a range, or any
// iterable of ints, each 0 ... 2**64 - 1. Each seed stands for a run that
// keeps `bytesPerRun`: seeds that would keep more than the memory limit of
// the programs are a MemoryError before anything is made, as soon as their
// number is known, and an iterable without a length is taken in chunks and
// refused at the chunk that goes beyond. Ctrl-C is looked for between the
// chunks.
std::vector<std::uint64_t> SeedList(py::handle seeds, std::size_t bytesPerRun);

// The type of a value as Python names it: "float", "numpy.ndarray".
std::string TypeName(py::handle value);

// Arguments that would need more memory than this process may take; a
// MemoryError in Python.
class MemoryRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Calls `work`; a TypeError that an argument check of this module raised
// names the public function it was given to: "run(): seed must be an int
// ...". A value refused says what the argument is and what it takes, as the
// command line says it; a MemoryRefusal becomes a MemoryError. Errors that
// Python code raised pass unchanged.
template <typename Work>
auto Named(const char* function, Work&& work) {
  try {
    return work();
  } catch (const py::type_error& error) {
    throw py::type_error(std::string(function) + "(): " + error.what());
  } catch (const MemoryRefusal& refusal) {
    PyErr_SetString(PyExc_MemoryError, refusal.what());
    throw py::error_already_set();
  }
}

}  // namespace veldran::python
