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

// Every value of one run, or of many stacked along a first axis, as NumPy
// arrays that own their memory.
struct RunArrays {
  // With a count, each array has a first axis of that length.
  explicit RunArrays(std::optional<std::size_t> count);
  RunSlots Slots();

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
};

}  // namespace veldran::python
