#include "Arguments.h"

#include <pybind11/numpy.h>

#include <optional>

#include "host/MemoryLimit.h"

namespace veldran::python {

namespace {

std::string Bounds(std::uint64_t least, std::uint64_t most) {
  if (most == std::numeric_limits<std::uint64_t>::max()) {
    return least == 0 ? "from 0 to 2**64 - 1" : "from " + std::to_string(least) + " to 2**64 - 1";
  }
  return "from " + std::to_string(least) + " to " + std::to_string(most);
}

// Only what has an exact integer value: __index__ refuses floats. Else a
// TypeError that says `name` must be an int (`bounds`, when there are some).
py::int_ IntegerOf(py::handle value, const char* name, const std::string& bounds) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(name) + " must be an int" +
                         (bounds.empty() ? "" : " " + bounds) + ", not " + TypeName(value));
  }
  const py::int_ integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!integer) {
    throw py::error_already_set();
  }
  return integer;
}

// Seeds are taken this many at a time between looks for Ctrl-C and at the
// memory they come to: a few milliseconds of work.
constexpr std::size_t SeedChunk = std::size_t{1} << 16;

// The runs the memory limit leaves room for, at `bytesPerRun` each.
class SeedRoom {
 public:
  explicit SeedRoom(std::size_t bytesPerRun) : bytesPerRun_(bytesPerRun) {
    const MemoryLimitFound found = FindMemoryLimit();
    if (!found.refusal.empty()) {
      throw py::value_error(found.refusal);
    }
    limit_ = found.limit;
  }

  // A MemoryError when `count` runs do not fit.
  void Check(std::uint64_t count) const {
    if (limit_ && count > MostRuns()) {
      Refuse(std::to_string(count), static_cast<double>(count));
    }
  }
  // The refusal of `count` runs: "about" that many, or for seeds whose
  // number is not known yet or is beyond 64 bits "more than".
  [[noreturn]] void Refuse(const std::string& countText, double count, bool known = true) const {
    const auto perRun = static_cast<double>(bytesPerRun_);
    std::string message = (known ? "" : "more than ") + countText +
                          " seeds: their runs would keep " + (known ? "about " : "more than ") +
                          SizeText(count * perRun) + " (" + SizeText(perRun) + " a run), ";
    if (limit_) {
      message += "more than the " + SizeText(static_cast<double>(limit_->bytes)) +
                 " this process may take (" + limit_->source + "): at most " +
                 std::to_string(MostRuns()) + " runs; ";
    } else {
      message += "more than a process can hold; ";
    }
    throw MemoryRefusal(message + std::string(MemoryLimitVariable) + "=SIZE sets another limit");
  }

  bool Limited() const { return limit_.has_value(); }
  std::uint64_t MostRuns() const { return limit_ ? limit_->bytes / bytesPerRun_ : 0; }

 private:
  std::size_t bytesPerRun_;
  std::optional<MemoryLimit> limit_;
};

// Between chunks: the other threads of the interpreter get their turn (a
// thread of the caller's may be the one that stops this), and Ctrl-C is
// honoured.
void LookForCtrlC() {
  { const py::gil_scoped_release others; }
  if (PyErr_CheckSignals() != 0) {
    throw py::error_already_set();
  }
}

std::vector<std::uint64_t> ArraySeeds(const py::array& array, const SeedRoom& room) {
  const char kind = array.dtype().kind();
  if (kind != 'u' && kind != 'i') {
    throw py::type_error("seeds must be integers from 0 to 2**64 - 1, not an array of dtype " +
                         std::string(py::str(array.dtype())));
  }
  room.Check(static_cast<std::uint64_t>(array.size()));
  if (kind == 'i' && array.size() > 0 && py::int_(array.attr("min")()) < py::int_(0)) {
    throw py::value_error("seeds must be integers from 0 to 2**64 - 1, not " +
                          std::string(py::str(array.attr("min")())));
  }
  const auto flat = py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>(
      array.attr("astype")("uint64").attr("ravel")());
  return {flat.data(), flat.data() + flat.size()};
}

// A range's seeds from its ends and step, without a Python int each; its
// length may be beyond what len() takes (range(2**64)).
std::vector<std::uint64_t> RangeSeeds(py::handle range, const SeedRoom& room) {
  if (PyObject_IsTrue(range.ptr()) == 0) {
    return {};
  }
  const std::uint64_t first = UnsignedArgument(range[py::int_(0)], "a seed");
  const std::uint64_t last = UnsignedArgument(range[py::int_(-1)], "a seed");
  // Modulo 2**64, so that a step down is added as a step up that wraps.
  const std::uint64_t step = PyLong_AsUnsignedLongLongMask(range.attr("step").ptr());
  const std::uint64_t span = first <= last ? last - first : first - last;
  const std::uint64_t stride = first <= last ? step : std::uint64_t{0} - step;
  const std::uint64_t beyondFirst = first == last ? 0 : span / stride;
  if (beyondFirst == std::numeric_limits<std::uint64_t>::max()) {
    room.Refuse("18446744073709551616", 18446744073709551616.0);
  }
  room.Check(beyondFirst + 1);
  std::vector<std::uint64_t> seeds(beyondFirst + 1);
  for (std::size_t done = 0; done < seeds.size(); done += SeedChunk) {
    LookForCtrlC();
    const std::size_t end = std::min(seeds.size(), done + SeedChunk);
    for (std::size_t i = done; i < end; ++i) {
      seeds[i] = first + static_cast<std::uint64_t>(i) * step;
    }
  }
  return seeds;
}

// The length an object says it has, when it says so; a length beyond
// ssize_t is refused.
std::optional<std::uint64_t> KnownLength(py::handle seeds, const SeedRoom& room) {
  if (!PyObject_HasAttrString(seeds.ptr(), "__len__")) {
    return std::nullopt;
  }
  const Py_ssize_t length = PyObject_Size(seeds.ptr());
  if (length >= 0) {
    return static_cast<std::uint64_t>(length);
  }
  if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
    PyErr_Clear();
    room.Refuse(std::to_string(PY_SSIZE_T_MAX), static_cast<double>(PY_SSIZE_T_MAX), false);
  }
  throw py::error_already_set();
}

std::uint64_t SeedOf(py::handle seed) {
  if (PyLong_CheckExact(seed.ptr())) {
    const unsigned long long value = PyLong_AsUnsignedLongLong(seed.ptr());
    if (value != static_cast<unsigned long long>(-1) || !PyErr_Occurred()) {
      return value;
    }
    PyErr_Clear();
  }
  return UnsignedArgument(seed, "a seed");
}

std::vector<std::uint64_t> IteratedSeeds(py::handle seeds, const SeedRoom& room) {
  std::vector<std::uint64_t> list;
  if (const auto length = KnownLength(seeds, room)) {
    room.Check(*length);
    list.reserve(*length);
  }
  const py::iterator iterator = py::iter(seeds);
  for (const py::handle seed : iterator) {
    list.push_back(SeedOf(seed));
    if (list.size() % SeedChunk == 0) {
      LookForCtrlC();
      if (room.Limited() && list.size() > room.MostRuns()) {
        room.Refuse(std::to_string(room.MostRuns()), static_cast<double>(room.MostRuns()), false);
      }
    }
  }
  room.Check(list.size());
  return list;
}

}  // namespace

std::string TypeName(py::handle value) {
  const py::handle type = py::type::handle_of(value);
  const std::string module = py::str(type.attr("__module__"));
  const std::string name = py::str(type.attr("__qualname__"));
  return module == "builtins" ? name : module + "." + name;
}

std::uint64_t UnsignedArgument(py::handle value, const char* name, std::uint64_t least,
                               std::uint64_t most) {
  const py::int_ integer = IntegerOf(value, name, Bounds(least, most));
  const unsigned long long parsed = PyLong_AsUnsignedLongLong(integer.ptr());
  const bool overflow = parsed == static_cast<unsigned long long>(-1) && PyErr_Occurred();
  if (overflow) {
    PyErr_Clear();
  }
  if (overflow || parsed < least || parsed > most) {
    throw py::value_error(std::string(name) + " must be an int " + Bounds(least, most) + ", not " +
                          std::string(py::repr(integer)));
  }
  return parsed;
}

std::string CountText(py::handle value, const char* name) {
  return py::str(IntegerOf(value, name, ""));
}

std::vector<std::uint64_t> SeedList(py::handle seeds, std::size_t bytesPerRun) {
  const SeedRoom room(bytesPerRun);
  if (py::isinstance<py::array>(seeds)) {
    return ArraySeeds(py::reinterpret_borrow<py::array>(seeds), room);
  }
  if (PyRange_Check(seeds.ptr())) {
    return RangeSeeds(seeds, room);
  }
  return IteratedSeeds(seeds, room);
}

}  // namespace veldran::python
