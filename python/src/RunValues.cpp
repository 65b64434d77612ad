/*
 * Allocates the NumPy arrays for the values of one or many runs and copies recorded runs into
 * them. RunArrays owns the memory, Slots() hands out raw pointers to it, and Fill() writes the
 * block of run i through them without touching a Python object. Blocks of different runs do not
 * overlap, so threads may fill different i at the same time, as long as the arrays outlive the
 * pointers.
 */
#include "RunValues.h"

namespace veldran::python {

namespace {

constexpr std::size_t Carriers = CarrierCount;
constexpr std::size_t Frames = FrameCount;
constexpr std::size_t Decided = DecidedFrameCount;

// Left unset: every run fills all of its slots, so the pages of a large
// block are first touched by the threads that fill them.
template <typename T>
py::array_t<T> Unset(std::optional<std::size_t> count, std::vector<py::ssize_t> shape) {
  // A count of 1000 turns the shape 4 x 70 into 1000 x 4 x 70. Without a count there is no run
  // axis at all, and the single run is filled as run 0; a count of 1 would still add an axis.
  if (count) {
    shape.insert(shape.begin(), static_cast<py::ssize_t>(*count));
  }
  return py::array_t<T>(shape);
}

}  // namespace

void InitialPhaseWatch::RunStarts(const RunState& run) {
  // CarrierPhase is indexed from 1 and phases_ from 0, hence the shift by one.
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    phases_[static_cast<std::size_t>(h - 1)] = run.carriers.CarrierPhase[h];
  }
}

RunArrays::RunArrays(std::optional<std::size_t> count)
    : samples(Unset<double>(count, {FrameCount, SamplesPerFrame})),
      carrierPhases(Unset<double>(count, {FrameCount, CarrierCount})),
      symbolSteps(Unset<double>(count, {FrameCount, CarrierCount})),
      spectra(Unset<std::complex<double>>(count, {FrameCount, CarrierCount})),
      amplitudes(Unset<double>(count, {FrameCount, CarrierCount})),
      dotQ(Unset<std::int32_t>(count, {DecidedFrameCount, CarrierCount})),
      crossQ(Unset<std::int32_t>(count, {DecidedFrameCount, CarrierCount})),
      plane(Unset<std::int32_t>(count, {DecidedFrameCount, CarrierCount, 2})),
      aligned(Unset<std::complex<double>>(count, {DecidedFrameCount, CarrierCount})),
      alignedMagnitudes(Unset<double>(count, {DecidedFrameCount, CarrierCount})),
      errors(Unset<bool>(count, {DecidedFrameCount, CarrierCount})),
      decided(Unset<bool>(count, {DecidedFrameCount, CarrierCount})),
      initialPhases(Unset<double>(count, {CarrierCount})) {}

// The pointers are matched to RunSlots by position alone. Many share the type double*, so a
// swapped pair would compile and fill the wrong arrays; keep this order equal to the struct's.
RunSlots RunArrays::Slots() {
  return {samples.mutable_data(),      carrierPhases.mutable_data(),
          symbolSteps.mutable_data(),  spectra.mutable_data(),
          amplitudes.mutable_data(),   dotQ.mutable_data(),
          crossQ.mutable_data(),       plane.mutable_data(),
          aligned.mutable_data(),      alignedMagnitudes.mutable_data(),
          errors.mutable_data(),       decided.mutable_data(),
          initialPhases.mutable_data()};
}

void RunSlots::Fill(std::size_t i, const Settings& settings, const std::vector<FrameRecord>& frames,
                    const InitialPhases& initial) const {
  std::copy(initial.begin(), initial.end(), initialPhases + i * Carriers);
  for (const FrameRecord& frame : frames) {
    // Frames are numbered from 1, rows from 0.
    const auto f = static_cast<std::size_t>(frame.frame - 1);
    // Rows run through all frames of one run before the next run begins: run 2, frame 2 starts at
    // (2 * 4 + 1) * 70 = 630.
    std::copy(frame.Samples.begin(), frame.Samples.end(),
              samples + (i * Frames + f) * SamplesPerFrame);
    std::copy(frame.CarrierPhase.begin(), frame.CarrierPhase.end(),
              carrierPhases + (i * Frames + f) * Carriers);
    std::copy(frame.SymbolStep.begin(), frame.SymbolStep.end(),
              symbolSteps + (i * Frames + f) * Carriers);
    for (std::size_t c = 0; c < Carriers; ++c) {
      const CarrierRecord& carrier = frame.carriers[c];
      const std::size_t at = (i * Frames + f) * Carriers + c;
      spectra[at] = {carrier.SpecRe, carrier.SpecIm};
      amplitudes[at] = carrier.detection.Amplitude;
      // A carrier that was not compared has no decision to store. Leaving here also keeps frame 1
      // out of the index below, which would point before the run's own block.
      if (!carrier.compared) {
        continue;
      }
      const CarrierDetection& d = carrier.detection;
      // The decision arrays have three rows per run, the first for frame 2. Run 2, frame 3,
      // carrier index 5 lands at (2 * 3 + 2 - 1) * 12 + 5 = 89.
      const std::size_t compared = (i * Decided + f - (FirstDecidedFrame - 1)) * Carriers + c;
      dotQ[compared] = d.DotQ;
      crossQ[compared] = d.CrossQ;
      // X and Y lie side by side on the last axis, so index 89 fills elements 178 and 179.
      plane[2 * compared] = d.PlaneX;
      plane[2 * compared + 1] = d.PlaneY;
      aligned[compared] = {d.AlignedRe, d.AlignedIm};
      alignedMagnitudes[compared] = d.AlignedMag;
      errors[compared] = d.ErrorFlag;
      // The error mark above is stored whether or not the decision counts, so it has to be read
      // together with this flag.
      decided[compared] = Transmits(settings, carrier.h) && HasPlanePoint(d);
    }
  }
}

}  // namespace veldran::python
