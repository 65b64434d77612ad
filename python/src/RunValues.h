#pragma once

#include <pybind11/numpy.h>

#include <array>
#include <bitset>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/RunConstants.h"
#include "run/RunDecisions.h"
#include "run/SimulationRun.h"
#include "settings/Settings.h"
#include "statistics/DecisionCounts.h"

namespace veldran::python {

namespace py = pybind11;

// The value arrays of a run, in the order of ValueArrays() and of the
// members of RunArrays.
enum ValueIndex : std::size_t {
  SamplesValue,
  CarrierPhasesValue,
  SymbolStepsValue,
  SpectraValue,
  AmplitudesValue,
  DotQValue,
  CrossQValue,
  PlaneValue,
  AlignedValue,
  AlignedMagnitudesValue,
  ErrorsValue,
  DecidedValue,
  InitialPhasesValue,
  ValueCount
};

// Which of the value arrays a set of runs keeps: bit i for array i.
using ValueSet = std::bitset<ValueCount>;
inline const ValueSet EveryValue = ValueSet().set();

// Where the values of run i go: the start of each array's block of runs,
// null for an array not kept. Plain pointers, filled without the
// interpreter lock.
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

  // Run i's error marks and decisions from its counted decisions, in
  // which every carrier is decided; the carriers that send are
  // `transmitting` (bit h - 1).
  void Mark(std::size_t i, const RunDecisions& decisions, std::uint64_t transmitting) const;
};

// Writes run i's values into their slots as the run computes them, each
// array that is kept and no other: the samples outside the analysis window
// are computed only when the samples are kept.
class SlotWriter : public RunObserver {
 public:
  SlotWriter(const RunSlots& slots, std::size_t i) : slots_(slots), i_(i) {}

  bool ReadsEverySample() const override { return slots_.samples != nullptr; }
  void RunStarts(const RunState& run) override;
  void CarriersModulated(std::int16_t f, const RunState& run) override;
  void FrameSynthesized(std::int16_t f, const RunState& run) override;
  void CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) override;

 private:
  const RunSlots& slots_;
  std::size_t i_;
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

// The arrays a caller hands in to be written, by their index; a null
// object where the module makes the array.
using CallerArrays = std::array<py::object, ValueCount>;

// The values of one run, or of many stacked along a first axis, as NumPy
// arrays: those kept, each the module's own (read only once filled) or one
// the caller handed in (which stays the caller's, writeable).
struct RunArrays {
  // With a count, each array has a first axis of that length. The arrays
  // handed in must have been checked (CheckedCallerArrays).
  explicit RunArrays(std::optional<std::size_t> count, ValueSet kept = EveryValue,
                     const CallerArrays& given = {});
  RunSlots Slots();
  // Once every slot is filled: the module's arrays read only.
  void Freeze() const;
  // Each array indexed by `key` along its first axis, as NumPy indexes it;
  // read only.
  RunArrays Indexed(py::handle key) const;
  const ValueSet& Kept() const { return kept_; }

  // The memory one run's values take in the arrays the module makes.
  static std::size_t BytesPerRun(ValueSet made);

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
  // Calls each(i, member) with the index and member pointer of every array
  // kept, in the order above.
  template <typename Each>
  void ForEachKept(Each each) const;

  ValueSet kept_;
  ValueSet given_;  // the caller's, never frozen
};

// The arrays kept: `values` (None for every array, or those of `out` when
// it is given; a name, or an iterable of names), and the arrays of `out`
// (None or a mapping of names to arrays), each checked to be a writeable,
// C-contiguous NumPy array of its dtype and of no other's memory. A wrong
// type is a TypeError, a wrong value a ValueError, each naming the argument.
struct ValuesAsked {
  ValueSet kept;
  CallerArrays given;
};
ValuesAsked AskedValues(py::handle values, py::handle out);

// Every array handed in has the shape of `count` runs; or a ValueError
// naming it.
void CheckCallerShapes(const CallerArrays& given, std::size_t count);

// The error marks and the decisions of one run's values, as a repr says it:
// "2 error marks, 36 decisions"; those of the two kept, or nothing.
std::string MarksText(const RunArrays& values);

// One of the value arrays as a property: its name, its array, what it
// holds and the shape of one run's.
struct ValueArray {
  const char* name;
  py::array (*of)(const RunArrays& values);
  const char* doc;
  std::vector<py::ssize_t> shape;
};
const std::vector<ValueArray>& ValueArrays();

// The names of the arrays kept, as a message lists them: "errors,
// decided".
std::string KeptNames(const ValueSet& kept);

// The value arrays as properties of a class of the module: the same
// attributes on a run and on many (which put the number of runs first in
// every shape). An array not kept is an AttributeError that says so.
template <typename Owner>
void AddValueArrays(py::class_<Owner>& owner, RunArrays Owner::*values) {
  const std::vector<ValueArray>& arrays = ValueArrays();
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    owner.def_property_readonly(
        arrays[i].name,
        [values, i, of = arrays[i].of](const Owner& o) {
          const RunArrays& held = o.*values;
          if (!held.Kept()[i]) {
            throw py::attribute_error(std::string(ValueArrays()[i].name) +
                                      " was not asked of runs(): these runs keep " +
                                      KeptNames(held.Kept()));
          }
          return of(held);
        },
        arrays[i].doc);
  }
}

}  // namespace veldran::python
