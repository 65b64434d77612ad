/*
 * Holds the values of one or many runs in NumPy arrays and lets the simulation fill them through
 * plain pointers. AskedValues turns the caller's names and arrays into a choice; once the number
 * of runs is known, CheckCallerShapes checks the arrays handed in, and RunArrays allocates or
 * borrows an array for each value kept. Slots() gives the pointers, null for a value not kept, and
 * SlotWriter or RunSlots::Mark writes each run at offsets worked out from its index. Freeze() has
 * to follow the writing, since Slots() needs writeable arrays. The table in ValueArrays(), the
 * tuple EveryArray and the ValueIndex constants must agree in their order.
 */
#include "RunValues.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>

#include "Arguments.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace veldran::python {

namespace {

// The dimensions as std::size_t, so that the offsets below are multiplied in the width of the run
// index.
constexpr std::size_t Carriers = CarrierCount;
constexpr std::size_t Frames = FrameCount;
constexpr std::size_t Decided = DecidedFrameCount;

// With a count the runs become the leading axis: count 5 and shape {4, 12} give 5 x 4 x 12.
// Without one the array has the shape of a single run. The entries are not initialised, so each
// has to be written before the array is read.
template <typename T>
py::array_t<T> Unset(std::optional<std::size_t> count, std::vector<py::ssize_t> shape) {
  if (count) {
    shape.insert(shape.begin(), static_cast<py::ssize_t>(*count));
  }
  return HeldArray<T>(shape);
}

// Fresh memory is handed out a page at a time, when it is first written;
// the threads that fill a large array would take a fault every few runs
// (a run's values span more than a page of 4 KiB). Pages of 2 MiB, where
// the system gives them, take 512 times fewer.
void AskForLargePages(void* memory, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t LargePage = std::uintptr_t{2} << 20;
  const auto first = reinterpret_cast<std::uintptr_t>(memory);
  // The start is rounded up and the end down, so that just the whole large pages inside the block
  // are named. A block of 5 MiB starting at 1 MiB gives 2 MiB to 6 MiB, two pages.
  const std::uintptr_t begin = (first + LargePage - 1) & ~(LargePage - 1);
  const std::uintptr_t end = (first + bytes) & ~(LargePage - 1);
  // A block that holds no whole large page gives an end at or before the begin, and end - begin
  // would then wrap round to a huge length.
  if (begin < end) {
    // Only a hint: where the system refuses it, the small pages serve.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#else
  static_cast<void>(memory);
  static_cast<void>(bytes);
#endif
}

}  // namespace

// The array does not own its memory in NumPy's sense: the capsule is its base and frees the block
// when the last array or view that refers to it is gone. The memory is left uninitialised, so its
// pages are first touched by whoever fills it.
template <typename T>
py::array_t<T> HeldArray(const std::vector<py::ssize_t>& shape) {
  std::size_t count = 1;
  for (const py::ssize_t length : shape) {
    count *= static_cast<std::size_t>(length);
  }
  // An empty shape leaves count at 1, the single entry of a 0-dimensional array. A length of 0
  // makes it 0, and room for one entry is then still requested.
  const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(T);
  void* memory = ::operator new(bytes);
  AskForLargePages(memory, bytes);
  const py::capsule keeper(memory, [](void* held) { ::operator delete(held); });
  return py::array_t<T>(shape, static_cast<T*>(memory), keeper);
}

// The template's body is in this file, so the element types used elsewhere are instantiated by
// name: uint8_t for the palette, uint64_t for the seeds. Another type used from another file needs
// its line here.
template py::array_t<std::uint8_t> HeldArray(const std::vector<py::ssize_t>&);
template py::array_t<std::uint64_t> HeldArray(const std::vector<py::ssize_t>&);

// NumPy's own __getitem__ does the indexing, so slices, masks and index arrays mean what they mean
// in NumPy, and a bad key raises NumPy's own error. The result is read only, whether it is a view
// or a copy.
template <typename T>
py::array_t<T> IndexedArray(const py::array_t<T>& array, py::handle key) {
  auto item = py::array_t<T>(array.attr("__getitem__")(key));
  if (!item.owndata()) {
    // A view of a frozen array is read only already; one of an array the
    // caller handed in is made so, the caller's own staying writeable.
    Freeze(item);
    return item;
  }
  // An item that owns its data is a fresh copy, as a mask, an index array or a single entry gives.
  // It is moved into memory from HeldArray, as the full arrays are.
  const std::vector<py::ssize_t> shape(item.shape(), item.shape() + item.ndim());
  py::array_t<T> held = HeldArray<T>(shape);
  // A copy made by NumPy need not lie in row order, while held does. Forcing C order first makes
  // the two layouts equal, so the bytes can be copied in one go.
  const auto contiguous = py::array_t<T, py::array::c_style | py::array::forcecast>(item);
  std::memcpy(held.mutable_data(), contiguous.data(), static_cast<std::size_t>(held.nbytes()));
  Freeze(held);
  return held;
}

// For the seeds: the arrays of the values are instantiated by RunArrays::Indexed below, which has
// no uint64_t among them.
template py::array_t<std::uint64_t> IndexedArray(const py::array_t<std::uint64_t>&, py::handle);

// Clears the flag on this array object alone: a view taken earlier keeps its own flag. It calls
// into Python, so the GIL must be held.
void Freeze(const py::array& array) {
  array.attr("setflags")(py::arg("write") = false);
}

// Every array of the values, in the order of the declaration.
constexpr auto EveryArray = std::make_tuple(
    &RunArrays::samples, &RunArrays::carrierPhases, &RunArrays::symbolSteps, &RunArrays::spectra,
    &RunArrays::amplitudes, &RunArrays::dotQ, &RunArrays::crossQ, &RunArrays::plane,
    &RunArrays::aligned, &RunArrays::alignedMagnitudes, &RunArrays::errors, &RunArrays::decided,
    &RunArrays::initialPhases);
// This checks the number of arrays, not their order. A swapped pair would still compile here, yet
// pair a member with the name and shape of another.
static_assert(std::tuple_size_v<decltype(EveryArray)> == ValueCount);

namespace {

// Calls each(i, member) with the index and the member pointer of every
// array.
template <typename Each>
void ForEveryMember(Each each) {
  std::apply(
      [&](auto... member) {
        // The comma fold runs from left to right, so i counts the members in the tuple's order:
        // samples gets 0, errors 10, initialPhases 12.
        std::size_t i = 0;
        (each(i++, member), ...);
      },
      EveryArray);
}

// The element type of the array a member pointer leads to. Applying the pointer to an lvalue
// yields a reference, which has to be stripped before value_type can be named.
template <typename Member>
using ElementOf = typename std::remove_reference_t<decltype(std::declval<RunArrays&>().*
                                                            std::declval<Member>())>::value_type;

}  // namespace

// The index handed on is the place among all the values, not among those kept: with errors and
// decided alone kept, each is called with 10 and 11.
template <typename Each>
void RunArrays::ForEachKept(Each each) const {
  ForEveryMember([&](std::size_t i, auto member) {
    if (kept_[i]) {
      each(i, member);
    }
  });
}

// A value not kept leaves its member as it was constructed, with nothing allocated for the runs.
// An array given for a value that is not kept is not looked at.
RunArrays::RunArrays(std::optional<std::size_t> count, ValueSet kept, const CallerArrays& given)
    : kept_(kept) {
  ForEachKept([&](std::size_t i, auto member) {
    using T = ElementOf<decltype(member)>;
    if (given[i]) {
      // Borrowed without a check or a conversion, since UnfitFor has settled the dtype before. A
      // converting constructor could make a copy, and the results would then miss the caller's
      // array.
      this->*member = py::reinterpret_borrow<py::array_t<T>>(given[i]);
      given_.set(i);
    } else {
      this->*member = Unset<T>(count, ValueArrays()[i].shape);
    }
  });
}

// Must be called before Freeze(), because mutable_data() throws on a read-only array. The pointers
// hold no reference, so the arrays have to outlive the slots. They can be written without the GIL,
// which is why they are taken beforehand.
RunSlots RunArrays::Slots() {
  RunSlots slots{};
  const auto kept = [this](ValueIndex i, auto member) {
    return kept_[i] ? (this->*member).mutable_data() : nullptr;
  };
  slots.samples = kept(SamplesValue, &RunArrays::samples);
  slots.carrierPhases = kept(CarrierPhasesValue, &RunArrays::carrierPhases);
  slots.symbolSteps = kept(SymbolStepsValue, &RunArrays::symbolSteps);
  slots.spectra = kept(SpectraValue, &RunArrays::spectra);
  slots.amplitudes = kept(AmplitudesValue, &RunArrays::amplitudes);
  slots.dotQ = kept(DotQValue, &RunArrays::dotQ);
  slots.crossQ = kept(CrossQValue, &RunArrays::crossQ);
  slots.plane = kept(PlaneValue, &RunArrays::plane);
  slots.aligned = kept(AlignedValue, &RunArrays::aligned);
  slots.alignedMagnitudes = kept(AlignedMagnitudesValue, &RunArrays::alignedMagnitudes);
  slots.errors = kept(ErrorsValue, &RunArrays::errors);
  slots.decided = kept(DecidedValue, &RunArrays::decided);
  slots.initialPhases = kept(InitialPhasesValue, &RunArrays::initialPhases);
  return slots;
}

// Arrays the caller handed in are passed over, so that they can be filled again by a later call.
void RunArrays::Freeze() const {
  ForEachKept([this](std::size_t i, auto member) {
    if (!given_[i]) {
      python::Freeze(this->*member);
    }
  });
}

// The same key goes to each array kept, so a key along the leading axis picks the same runs from
// them all. IndexedArray has already frozen the results, so no Freeze() is needed after it.
RunArrays RunArrays::Indexed(py::handle key) const {
  RunArrays indexed;
  indexed.kept_ = kept_;
  ForEachKept(
      [&](std::size_t, auto member) { indexed.*member = IndexedArray(this->*member, key); });
  return indexed;
}

// The sum over the values made of entries times entry size. The plane takes 3 x 12 x 2 entries of
// 4 bytes, 288 bytes; all thirteen values together take 5768. Callers leave out the arrays handed
// in, which cost no new memory.
std::size_t RunArrays::BytesPerRun(ValueSet made) {
  std::size_t sum = 0;
  ForEveryMember([&](std::size_t i, auto member) {
    if (!made[i]) {
      return;
    }
    std::size_t count = sizeof(ElementOf<decltype(member)>);
    for (const py::ssize_t length : ValueArrays()[i].shape) {
      count *= static_cast<std::size_t>(length);
    }
    sum += count;
  });
  return sum;
}

// One row for each value: its name in Python, how to reach its array, its description and the
// shape for a single run, to which the axis of the runs is added elsewhere. The position of a row
// is its ValueIndex. The table is built at the first call and shared from then on.
const std::vector<ValueArray>& ValueArrays() {
  static const std::vector<ValueArray> arrays = {
      {"samples",
       [](const RunArrays& v) -> py::array { return v.samples; },
       "The samples of the four frames: 4 x 70, float64.",
       {FrameCount, SamplesPerFrame}},
      {"carrier_phases",
       [](const RunArrays& v) -> py::array { return v.carrierPhases; },
       "Each carrier's phase after the frame's symbol step: frame x carrier, 4 x 12, float64.",
       {FrameCount, CarrierCount}},
      {"symbol_steps",
       [](const RunArrays& v) -> py::array { return v.symbolSteps; },
       "The symbol step each carrier was sent in the frame: 4 x 12, float64.",
       {FrameCount, CarrierCount}},
      {"spectra",
       [](const RunArrays& v) -> py::array { return v.spectra; },
       "Each carrier's spectrum value SpecRe + 1j * SpecIm: 4 x 12, complex128.",
       {FrameCount, CarrierCount}},
      {"amplitudes",
       [](const RunArrays& v) -> py::array { return v.amplitudes; },
       "Each carrier's detected amplitude: 4 x 12, float64.",
       {FrameCount, CarrierCount}},
      {"dot_q",
       [](const RunArrays& v) -> py::array { return v.dotQ; },
       "The quantised dot value against the frame before, frames 2 to 4: 3 x 12, int32.",
       {DecidedFrameCount, CarrierCount}},
      {"cross_q",
       [](const RunArrays& v) -> py::array { return v.crossQ; },
       "The quantised cross value, frames 2 to 4: 3 x 12, int32.",
       {DecidedFrameCount, CarrierCount}},
      {"plane",
       [](const RunArrays& v) -> py::array { return v.plane; },
       "The phase-plane points (PlaneX, PlaneY), frames 2 to 4: 3 x 12 x 2, int32.",
       {DecidedFrameCount, CarrierCount, 2}},
      {"aligned",
       [](const RunArrays& v) -> py::array { return v.aligned; },
       "The point turned back by the step sent, AlignedRe + 1j * AlignedIm: 3 x 12, "
       "complex128.",
       {DecidedFrameCount, CarrierCount}},
      {"aligned_magnitudes",
       [](const RunArrays& v) -> py::array { return v.alignedMagnitudes; },
       "The magnitude of the aligned point (AlignedMag): 3 x 12, float64.",
       {DecidedFrameCount, CarrierCount}},
      {"errors",
       [](const RunArrays& v) -> py::array { return v.errors; },
       "The error marks of frames 2 to 4: 3 x 12, bool.",
       {DecidedFrameCount, CarrierCount}},
      {"decided",
       [](const RunArrays& v) -> py::array { return v.decided; },
       "Decisions with a plane point, of the carriers that transmit: 3 x 12, bool (under "
       "detector='ideal', which decides on the unrounded comparison, every carrier that "
       "transmits). These are the decisions a study counts; the others are unplaced.",
       {DecidedFrameCount, CarrierCount}},
      {"initial_phases",
       [](const RunArrays& v) -> py::array { return v.initialPhases; },
       "The carrier phases the run starts from, before frame 1's steps: 12, float64.",
       {CarrierCount}},
  };
  return arrays;
}

namespace {

// How many entries of a bool array are set.
std::size_t SetEntries(const py::array_t<bool>& array) {
  using Contiguous = py::array_t<bool, py::array::c_style | py::array::forcecast>;
  // An indexed array can be a view with gaps, such as every second run. It is copied into row
  // order here, so that the plain walk over the entries holds.
  const Contiguous contiguous(array);
  const bool* entries = contiguous.data();
  std::size_t set = 0;
  for (py::ssize_t i = 0; i < contiguous.size(); ++i) {
    set += entries[i] ? 1 : 0;
  }
  return set;
}

}  // namespace

// Gives for example "1 error mark, 30 decisions". A value not kept is left out, and the text is
// empty when neither is kept.
std::string MarksText(const RunArrays& values) {
  std::string text;
  if (values.Kept()[ErrorsValue]) {
    const std::size_t marks = SetEntries(values.errors);
    text = std::to_string(marks) + (marks == 1 ? " error mark" : " error marks");
  }
  if (values.Kept()[DecidedValue]) {
    text += (text.empty() ? "" : ", ") + std::to_string(SetEntries(values.decided)) + " decisions";
  }
  return text;
}

// The names come in the table's order, whatever order the caller gave them in.
std::string KeptNames(const ValueSet& kept) {
  std::string names;
  for (std::size_t i = 0; i < ValueCount; ++i) {
    if (kept[i]) {
      names += (names.empty() ? "" : ", ") + std::string(ValueArrays()[i].name);
    }
  }
  return names.empty() ? "no array" : names;
}

namespace {

// The index of the array a name names; `argument` names where it was
// given.
std::size_t IndexOfName(py::handle name, const std::string& argument) {
  // Checked before py::str, which would turn an object of another type into its text and search
  // for that.
  if (!PyUnicode_Check(name.ptr())) {
    throw py::type_error(argument + " must name value arrays by str, not " + TypeName(name));
  }
  const std::string text = py::str(name);
  for (std::size_t i = 0; i < ValueCount; ++i) {
    if (text == ValueArrays()[i].name) {
      return i;
    }
  }
  throw py::value_error(argument + ": no value array is named " + std::string(py::repr(name)) +
                        "; the arrays are " + KeptNames(EveryValue));
}

ValueSet NamedValues(py::handle values) {
  ValueSet named;
  // A str is itself iterable, so it has to be recognised first: "errors" would otherwise be read
  // as the names "e", "r" and so on.
  if (PyUnicode_Check(values.ptr())) {
    named.set(IndexOfName(values, "values"));
    return named;
  }
  if (!py::isinstance<py::iterable>(values)) {
    throw py::type_error("values must be the name of a value array or names of them, not " +
                         TypeName(values));
  }
  // A name given twice sets the same bit again, and an empty iterable leaves nothing kept.
  for (const py::handle name : py::iter(values)) {
    named.set(IndexOfName(name, "values"));
  }
  return named;
}

// The dtype of array i, as NumPy names it: "bool", "int32".
template <typename T>
std::string DtypeName() {
  return py::str(py::dtype::of<T>());
}

// Why an array cannot take the values of the array `index`: a TypeError
// for one that is no NumPy array or of another dtype, the words of the
// ValueError for one that is not C-contiguous, aligned and writeable, or
// nothing.
std::string UnfitFor(std::size_t index, py::handle array, const std::string& argument) {
  if (!py::isinstance<py::array>(array)) {
    throw py::type_error(argument + " must be a NumPy array, not " + TypeName(array));
  }
  std::string unfit;
  // The dtype wanted is known just as the static type of a member, while index is a run-time
  // value, so the members are walked and the test is made at the one that matches.
  ForEveryMember([&](std::size_t i, auto member) {
    using T = ElementOf<decltype(member)>;
    if (i == index && !py::array_t<T>::check_(array)) {
      throw py::type_error(argument + " must be of dtype " + DtypeName<T>() + ", not " +
                           std::string(py::str(array.attr("dtype"))));
    }
  });
  const auto given = py::reinterpret_borrow<py::array>(array);
  // The slots are written through a bare pointer at row-order offsets, which needs all three
  // properties. The first one lacking is the one named in the error.
  const int flags = py::detail::array_proxy(given.ptr())->flags;
  if ((flags & py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_) == 0) {
    unfit = "C-contiguous";
  } else if ((flags & py::detail::npy_api::NPY_ARRAY_ALIGNED_) == 0) {
    unfit = "aligned";
  } else if (!given.writeable()) {
    unfit = "writeable";
  }
  return unfit;
}

// The bytes an array spans.
std::pair<const char*, const char*> BytesOf(const py::array& array) {
  const auto* first = static_cast<const char*>(array.data());
  // One past the last byte. This holds because UnfitFor has required a contiguous array; one with
  // gaps would reach further than nbytes().
  return {first, first + array.nbytes()};
}

std::string OutName(std::size_t i) {
  return "out['" + std::string(ValueArrays()[i].name) + "']";
}

// No two arrays handed in share a byte: the threads write them at once.
void CheckApart(const CallerArrays& given) {
  for (std::size_t i = 0; i < ValueCount; ++i) {
    // Each pair is looked at once, and the loop ends at once when array i was not given.
    for (std::size_t j = i + 1; j < ValueCount && given[i]; ++j) {
      if (!given[j]) {
        continue;
      }
      const auto a = BytesOf(py::reinterpret_borrow<py::array>(given[i]));
      const auto b = BytesOf(py::reinterpret_borrow<py::array>(given[j]));
      // Two half-open ranges overlap when each starts before the other ends: bytes 0 to 96 and 96
      // to 192 are apart. The first two tests leave out empty arrays, as zero runs give, since an
      // empty range inside another would pass the last two.
      if (a.first < a.second && b.first < b.second && a.first < b.second && b.first < a.second) {
        throw py::value_error(OutName(i) + " and " + OutName(j) + " share memory");
      }
    }
  }
}

}  // namespace

// With neither argument every value is kept; with out alone, just the arrays it holds; with
// values, those named, and out may then hold no others. Shapes are not compared here, as they
// depend on the number of runs: CheckCallerShapes does that once the seeds are read.
ValuesAsked AskedValues(py::handle values, py::handle out) {
  ValuesAsked asked;
  asked.kept = values.is_none() ? (out.is_none() ? EveryValue : ValueSet()) : NamedValues(values);
  if (out.is_none()) {
    return asked;
  }
  if (!py::hasattr(out, "items")) {
    throw py::type_error("out must be a mapping of value names to NumPy arrays, not " +
                         TypeName(out));
  }
  for (const py::handle item : py::iter(out.attr("items")())) {
    const auto pair = py::reinterpret_borrow<py::tuple>(item);
    const std::size_t i = IndexOfName(pair[0], "out");
    if (!values.is_none() && !asked.kept[i]) {
      throw py::value_error(OutName(i) +
                            " is not among the values asked: " + KeptNames(asked.kept));
    }
    const std::string unfit = UnfitFor(i, pair[1], OutName(i));
    if (!unfit.empty()) {
      throw py::value_error(OutName(i) + " must be " + unfit);
    }
    // Changes nothing when values named this array already; without values, this is what builds
    // the set from the keys of out.
    asked.kept.set(i);
    asked.given[i] = py::reinterpret_borrow<py::object>(pair[1]);
  }
  CheckApart(asked.given);
  return asked;
}

namespace {

// Written as Python writes a tuple: {5} gives "(5,)" and {5, 3, 12} gives "(5, 3, 12)".
std::string ShapeText(const std::vector<py::ssize_t>& shape) {
  std::string text = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(shape[i]);
  }
  return text + (shape.size() == 1 ? ",)" : ")");
}

}  // namespace

// Has to pass before any run is written, since the offsets go up to count times the entries of a
// run with no check of their own. The shape must match exactly: for 1000 runs, errors must be 1000
// x 3 x 12, and a larger array is refused too.
void CheckCallerShapes(const CallerArrays& given, std::size_t count) {
  for (std::size_t i = 0; i < ValueCount; ++i) {
    if (!given[i]) {
      continue;
    }
    std::vector<py::ssize_t> wanted = ValueArrays()[i].shape;
    wanted.insert(wanted.begin(), static_cast<py::ssize_t>(count));
    const auto array = py::reinterpret_borrow<py::array>(given[i]);
    const std::vector<py::ssize_t> shape(array.shape(), array.shape() + array.ndim());
    if (shape != wanted) {
      throw py::value_error(OutName(i) + " must have the shape " + ShapeText(wanted) + " of " +
                            std::to_string(count) + (count == 1 ? " run" : " runs") + ", not " +
                            ShapeText(shape));
    }
  }
}

// The simulation numbers carriers, frames and samples from 1, the arrays from 0, hence the "- 1"
// here and below. Run i_ writes just its own stretch, here 12 entries from i_ * 12, so threads on
// different runs need no lock.
void SlotWriter::RunStarts(const RunState& run) {
  if (slots_.initialPhases == nullptr) {
    return;
  }
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    slots_.initialPhases[i_ * Carriers + static_cast<std::size_t>(h - 1)] =
        run.carriers.CarrierPhase[h];
  }
}

void SlotWriter::CarriersModulated(std::int16_t f, const RunState& run) {
  // Runs, then frames, then carriers, the last moving fastest: run index 2, frame 3, carrier 5
  // lands at (2 * 4 + 2) * 12 + 4 = 124.
  const std::size_t at = (i_ * Frames + static_cast<std::size_t>(f - 1)) * Carriers;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    const std::size_t c = at + static_cast<std::size_t>(h - 1);
    if (slots_.carrierPhases != nullptr) {
      slots_.carrierPhases[c] = run.carriers.CarrierPhase[h];
    }
    if (slots_.symbolSteps != nullptr) {
      slots_.symbolSteps[c] = run.carriers.SymbolStep[h];
    }
  }
}

void SlotWriter::FrameSynthesized(std::int16_t f, const RunState& run) {
  if (slots_.samples == nullptr) {
    return;
  }
  double* frame =
      slots_.samples + (i_ * Frames + static_cast<std::size_t>(f - 1)) * SamplesPerFrame;
  for (std::int16_t n = 1; n <= SamplesPerFrame; ++n) {
    frame[n - 1] = run.Samples[n];
  }
}

// The detection in the run's state has no carrier or frame index, so its values are copied out at
// this call, for the one carrier and frame it is made for.
void SlotWriter::CarrierDetected(std::int16_t f, std::int16_t h, const RunState& run) {
  const auto c = static_cast<std::size_t>(h - 1);
  const std::size_t at = (i_ * Frames + static_cast<std::size_t>(f - 1)) * Carriers + c;
  const CarrierDetection& d = run.detection;
  if (slots_.spectra != nullptr) {
    // The spectra are addressed by harmonic, the output by carrier number, so the carrier is
    // translated for the reading alone.
    const std::int16_t k = HarmonicOf(h);
    slots_.spectra[at] = {run.spectra.SpecRe.At(k, f), run.spectra.SpecIm.At(k, f)};
  }
  if (slots_.amplitudes != nullptr) {
    slots_.amplitudes[at] = d.Amplitude;
  }
  // The first frame has no frame before it to be compared with, so the arrays written below start
  // at frame 2 and have three frames for each run.
  if (f < FirstDecidedFrame) {
    return;
  }
  // The same layout with three frames to a run: run index 2, frame 3, carrier 5 lands at (2 * 3 +
  // 1) * 12 + 4 = 88, and its plane point at 176 and 177.
  const std::size_t compared =
      (i_ * Decided + static_cast<std::size_t>(f - FirstDecidedFrame)) * Carriers + c;
  if (slots_.dotQ != nullptr) {
    slots_.dotQ[compared] = d.DotQ;
  }
  if (slots_.crossQ != nullptr) {
    slots_.crossQ[compared] = d.CrossQ;
  }
  if (slots_.plane != nullptr) {
    slots_.plane[2 * compared] = d.PlaneX;
    slots_.plane[2 * compared + 1] = d.PlaneY;
  }
  if (slots_.aligned != nullptr) {
    slots_.aligned[compared] = {d.AlignedRe, d.AlignedIm};
  }
  if (slots_.alignedMagnitudes != nullptr) {
    slots_.alignedMagnitudes[compared] = d.AlignedMag;
  }
  if (slots_.errors != nullptr) {
    slots_.errors[compared] = d.ErrorFlag;
  }
  if (slots_.decided != nullptr) {
    // The ideal detector decides on the unrounded comparison, so it
    // decides every carrier that sends, a point on the plane or not (as the
    // counted runs and a study do); the others those with a point.
    const bool everyCarrier = run.tables.variant.detector == DetectorModel::Ideal;
    slots_.decided[compared] = Transmits(run.settings, h) && (everyCarrier || HasPlanePoint(d));
  }
}

// Fills the same places as SlotWriter::CarrierDetected, but from the packed bits of a counted run,
// and just for errors and decided.
void RunSlots::Mark(std::size_t i, const RunDecisions& decisions,
                    std::uint64_t transmitting) const {
  for (std::int16_t f = FirstDecidedFrame; f <= FrameCount; ++f) {
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      const std::size_t at =
          (i * Decided + static_cast<std::size_t>(f - FirstDecidedFrame)) * Carriers +
          static_cast<std::size_t>(h - 1);
      const int bit = DecisionBit(h, f);
      if (errors != nullptr) {
        errors[at] = (decisions.wrong >> bit & 1) != 0;
      }
      if (decided != nullptr) {
        // Bit h - 1 of transmitting stands for carrier h, so carrier 5 is bit 4. MarkRuns decides
        // every carrier but passes the mask of those that really send; with the full mask, silent
        // carriers could be reported as decided.
        decided[at] = (transmitting >> (h - 1) & 1) != 0 && (decisions.placed >> bit & 1) != 0;
      }
    }
  }
}

}  // namespace veldran::python
