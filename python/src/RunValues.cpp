#include "RunValues.h"

#include <cstring>
#include <new>
#include <tuple>

namespace veldran::python {

namespace {

constexpr std::size_t Carriers = CarrierCount;
constexpr std::size_t Frames = FrameCount;
constexpr std::size_t Decided = DecidedFrameCount;

template <typename T>
py::array_t<T> Unset(std::optional<std::size_t> count, std::vector<py::ssize_t> shape) {
  if (count) {
    shape.insert(shape.begin(), static_cast<py::ssize_t>(*count));
  }
  return HeldArray<T>(shape);
}

}  // namespace

template <typename T>
py::array_t<T> HeldArray(const std::vector<py::ssize_t>& shape) {
  std::size_t count = 1;
  for (const py::ssize_t length : shape) {
    count *= static_cast<std::size_t>(length);
  }
  void* memory = ::operator new(std::max<std::size_t>(count, 1) * sizeof(T));
  const py::capsule keeper(memory, [](void* held) { ::operator delete(held); });
  return py::array_t<T>(shape, static_cast<T*>(memory), keeper);
}

template py::array_t<std::uint8_t> HeldArray(const std::vector<py::ssize_t>&);
template py::array_t<std::uint64_t> HeldArray(const std::vector<py::ssize_t>&);

template <typename T>
py::array_t<T> IndexedArray(const py::array_t<T>& array, py::handle key) {
  auto item = py::array_t<T>(array.attr("__getitem__")(key));
  if (!item.owndata()) {
    return item;
  }
  const std::vector<py::ssize_t> shape(item.shape(), item.shape() + item.ndim());
  py::array_t<T> held = HeldArray<T>(shape);
  const auto contiguous = py::array_t<T, py::array::c_style | py::array::forcecast>(item);
  std::memcpy(held.mutable_data(), contiguous.data(), static_cast<std::size_t>(held.nbytes()));
  Freeze(held);
  return held;
}

template py::array_t<std::uint64_t> IndexedArray(const py::array_t<std::uint64_t>&, py::handle);

void Freeze(const py::array& array) {
  array.attr("setflags")(py::arg("write") = false);
}

void InitialPhaseWatch::RunStarts(const RunState& run) {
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

// Every array of the values, in the order of the declaration.
constexpr auto EveryArray = std::make_tuple(
    &RunArrays::samples, &RunArrays::carrierPhases, &RunArrays::symbolSteps, &RunArrays::spectra,
    &RunArrays::amplitudes, &RunArrays::dotQ, &RunArrays::crossQ, &RunArrays::plane,
    &RunArrays::aligned, &RunArrays::alignedMagnitudes, &RunArrays::errors, &RunArrays::decided,
    &RunArrays::initialPhases);

template <typename Each>
void RunArrays::ForEach(Each each) const {
  std::apply([&](auto... member) { (each(this->*member), ...); }, EveryArray);
}

RunSlots RunArrays::Slots() {
  return {samples.mutable_data(),      carrierPhases.mutable_data(),
          symbolSteps.mutable_data(),  spectra.mutable_data(),
          amplitudes.mutable_data(),   dotQ.mutable_data(),
          crossQ.mutable_data(),       plane.mutable_data(),
          aligned.mutable_data(),      alignedMagnitudes.mutable_data(),
          errors.mutable_data(),       decided.mutable_data(),
          initialPhases.mutable_data()};
}

void RunArrays::Freeze() const {
  ForEach([](const py::array& array) { python::Freeze(array); });
}

RunArrays RunArrays::Indexed(py::handle key) const {
  RunArrays indexed;
  std::apply([&](auto... member) { ((indexed.*member = IndexedArray(this->*member, key)), ...); },
             EveryArray);
  return indexed;
}

std::size_t RunArrays::BytesPerRun() {
  static const std::size_t bytes = [] {
    std::size_t sum = 0;
    RunArrays one(std::nullopt);
    one.ForEach(
        [&sum](const py::array& array) { sum += static_cast<std::size_t>(array.nbytes()); });
    return sum;
  }();
  return bytes;
}

const std::vector<ValueArray>& ValueArrays() {
  static const std::vector<ValueArray> arrays = {
      {"samples", [](const RunArrays& v) -> py::array { return v.samples; },
       "The samples of the four frames: 4 x 70, float64."},
      {"carrier_phases", [](const RunArrays& v) -> py::array { return v.carrierPhases; },
       "Each carrier's phase after the frame's symbol step: frame x carrier, 4 x 12, float64."},
      {"symbol_steps", [](const RunArrays& v) -> py::array { return v.symbolSteps; },
       "The symbol step each carrier was sent in the frame: 4 x 12, float64."},
      {"spectra", [](const RunArrays& v) -> py::array { return v.spectra; },
       "Each carrier's spectrum value SpecRe + 1j * SpecIm: 4 x 12, complex128."},
      {"amplitudes", [](const RunArrays& v) -> py::array { return v.amplitudes; },
       "Each carrier's detected amplitude: 4 x 12, float64."},
      {"dot_q", [](const RunArrays& v) -> py::array { return v.dotQ; },
       "The quantised dot value against the frame before, frames 2 to 4: 3 x 12, int32."},
      {"cross_q", [](const RunArrays& v) -> py::array { return v.crossQ; },
       "The quantised cross value, frames 2 to 4: 3 x 12, int32."},
      {"plane", [](const RunArrays& v) -> py::array { return v.plane; },
       "The phase-plane points (PlaneX, PlaneY), frames 2 to 4: 3 x 12 x 2, int32."},
      {"aligned", [](const RunArrays& v) -> py::array { return v.aligned; },
       "The point turned back by the step sent, AlignedRe + 1j * AlignedIm: 3 x 12, "
       "complex128."},
      {"aligned_magnitudes", [](const RunArrays& v) -> py::array { return v.alignedMagnitudes; },
       "The magnitude of the aligned point (AlignedMag): 3 x 12, float64."},
      {"errors", [](const RunArrays& v) -> py::array { return v.errors; },
       "The error marks of frames 2 to 4: 3 x 12, bool."},
      {"decided", [](const RunArrays& v) -> py::array { return v.decided; },
       "Decisions with a plane point, of the carriers that transmit: 3 x 12, bool. These are "
       "the decisions a study counts; the others are unplaced."},
      {"initial_phases", [](const RunArrays& v) -> py::array { return v.initialPhases; },
       "The carrier phases the run starts from, before frame 1's steps: 12, float64."},
  };
  return arrays;
}

std::string MarksText(const RunArrays& values) {
  using Contiguous = py::array_t<bool, py::array::c_style | py::array::forcecast>;
  const Contiguous errorArray(values.errors);
  const Contiguous decidedArray(values.decided);
  const bool* errors = errorArray.data();
  const bool* decided = decidedArray.data();
  std::size_t marks = 0;
  std::size_t decisions = 0;
  for (py::ssize_t i = 0; i < values.errors.size(); ++i) {
    marks += errors[i] ? 1 : 0;
    decisions += decided[i] ? 1 : 0;
  }
  return std::to_string(marks) + (marks == 1 ? " error mark, " : " error marks, ") +
         std::to_string(decisions) + " decisions";
}

void RunSlots::Fill(std::size_t i, const Settings& settings, const std::vector<FrameRecord>& frames,
                    const InitialPhases& initial) const {
  std::copy(initial.begin(), initial.end(), initialPhases + i * Carriers);
  for (const FrameRecord& frame : frames) {
    const auto f = static_cast<std::size_t>(frame.frame - 1);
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
      if (!carrier.compared) {
        continue;
      }
      const CarrierDetection& d = carrier.detection;
      const std::size_t compared = (i * Decided + f - (FirstDecidedFrame - 1)) * Carriers + c;
      dotQ[compared] = d.DotQ;
      crossQ[compared] = d.CrossQ;
      plane[2 * compared] = d.PlaneX;
      plane[2 * compared + 1] = d.PlaneY;
      aligned[compared] = {d.AlignedRe, d.AlignedIm};
      alignedMagnitudes[compared] = d.AlignedMag;
      errors[compared] = d.ErrorFlag;
      decided[compared] = Transmits(settings, carrier.h) && HasPlanePoint(d);
    }
  }
}

}  // namespace veldran::python
