#pragma once

#include <pybind11/numpy.h>

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/RunConstants.h"
#include "run/RunRecorder.h"
#include "run/SimulationRun.h"
#include "settings/Settings.h"
#include "statistics/DecisionCounts.h"

namespace veldran::python {

namespace py = pybind11;

// The carrier phases a run starts from, as the set-up left them.
using InitialPhases = std::array<Real, CarrierCount>;

// Notes the initial phases when the run starts.
class InitialPhaseWatch : public RunObserver {
 public:
  void RunStarts(const RunState& run) override;
  const InitialPhases& Phases() const { return phases_; }

 private:
  InitialPhases phases_{};
};

// Where the values of run i go: the start of each array's block of runs.
// Plain pointers, filled without the interpreter lock.
struct RunSlots {
  double* samples;
  double* carrierPhases;
  double* symbolSteps;
  std::complex<double>* spectra;
  double* amplitudes;
  std::int32_t* dotQ;
  std::int32_t* crossQ;
  std::int32_t* plane;
  std::complex<double>* aligned;
  double* alignedMagnitudes;
  bool* errors;
  bool* decided;
  double* initialPhases;

  // Run i's values, from the record of a whole run.
  void Fill(std::size_t i, const Settings& settings, const std::vector<FrameRecord>& frames,
            const InitialPhases& initial) const;
};

// An array of `shape` whose memory this module holds: written through
// mutable_data() until Freeze, read only from then on. Its memory is not
// NumPy's, so no flag set from Python makes it writeable again, nor a view
// of it. Left unset: every run fills all of its slots, so the pages of a
// large block are first touched by the threads that fill them.
template <typename T>
py::array_t<T> HeldArray(const std::vector<py::ssize_t>& shape);

// An array indexed as NumPy indexes it, read only: a view of a frozen array
// is, and a copy (for a list of indices, a mask) is made into a held array.
template <typename T>
py::array_t<T> IndexedArray(const py::array_t<T>& array, py::handle key);

// An array that can no longer be written through, by the caller or by a
// view of it.
void Freeze(const py::array& array);

// Every value of one run, or of many stacked along a first axis, as NumPy
// arrays read only once filled.
struct RunArrays {
  // With a count, each array has a first axis of that length.
  explicit RunArrays(std::optional<std::size_t> count);
  RunSlots Slots();
  // Once every slot is filled: read only.
  void Freeze() const;
  // Each array indexed by `key` along its first axis, as NumPy indexes it.
  RunArrays Indexed(py::handle key) const;

  // The memory one run's values take.
  static std::size_t BytesPerRun();

  py::array_t<double> samples;                // frame x sample: 4 x 70
  py::array_t<double> carrierPhases;          // frame x carrier: 4 x 12
  py::array_t<double> symbolSteps;            // 4 x 12
  py::array_t<std::complex<double>> spectra;  // 4 x 12, SpecRe + i SpecIm
  py::array_t<double> amplitudes;             // 4 x 12
  py::array_t<std::int32_t> dotQ;             // frames 2 ... 4 x carrier: 3 x 12
  py::array_t<std::int32_t> crossQ;           // 3 x 12
  py::array_t<std::int32_t> plane;            // 3 x 12 x 2: PlaneX, PlaneY
  py::array_t<std::complex<double>> aligned;  // 3 x 12, AlignedRe + i AlignedIm
  py::array_t<double> alignedMagnitudes;      // 3 x 12
  py::array_t<bool> errors;                   // 3 x 12, the error marks
  py::array_t<bool> decided;                  // 3 x 12, decisions with a plane point
  py::array_t<double> initialPhases;          // 12

 private:
  RunArrays() = default;
  // Calls `each` with every array, in the order above.
  template <typename Each>
  void ForEach(Each each) const;
};

// The error marks and the decisions of one run's values, as a repr says it:
// "2 error marks, 36 decisions".
std::string MarksText(const RunArrays& values);

// One of the value arrays as a property: its name, its array and what it
// holds.
struct ValueArray {
  const char* name;
  py::array (*of)(const RunArrays& values);
  const char* doc;
};
const std::vector<ValueArray>& ValueArrays();

// The value arrays as properties of a class of the module: the same
// attributes on a run and on many (which put the number of runs first in
// every shape).
template <typename Owner>
void AddValueArrays(py::class_<Owner>& owner, RunArrays Owner::*values) {
  for (const ValueArray& array : ValueArrays()) {
    owner.def_property_readonly(
        array.name, [values, of = array.of](const Owner& o) { return of(o.*values); }, array.doc);
  }
}

}  // namespace veldran::python
