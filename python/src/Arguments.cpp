#include "Arguments.h"

#include <pybind11/numpy.h>

#include <string>

namespace veldran::python {

namespace {

std::string TypeName(py::handle value) {
  return Py_TYPE(value.ptr())->tp_name;
}

std::string Bounds(std::uint64_t least, std::uint64_t most) {
  if (most == std::numeric_limits<std::uint64_t>::max()) {
    return least == 0 ? "from 0 to 2**64 - 1" : "from " + std::to_string(least) + " to 2**64 - 1";
  }
  return "from " + std::to_string(least) + " to " + std::to_string(most);
}

// Only what has an exact integer value: __index__ refuses floats. Else a
// TypeError that says what the argument `must` be.
py::int_ IntegerOf(py::handle value, const std::string& must) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(must + ", not " + TypeName(value));
  }
  const py::int_ integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!integer) {
    throw py::error_already_set();
  }
  return integer;
}

}  // namespace

std::uint64_t UnsignedArgument(py::handle value, const char* name, std::uint64_t least,
                               std::uint64_t most) {
  const std::string bounds = Bounds(least, most);
  const py::int_ integer = IntegerOf(value, std::string(name) + " must be an int " + bounds);
  const unsigned long long parsed = PyLong_AsUnsignedLongLong(integer.ptr());
  const bool overflow = parsed == static_cast<unsigned long long>(-1) && PyErr_Occurred();
  if (overflow) {
    PyErr_Clear();
  }
  if (overflow || parsed < least || parsed > most) {
    throw py::value_error(std::string(name) + " must be an int " + bounds + ", not " +
                          std::string(py::repr(integer)));
  }
  return parsed;
}

std::string CountText(py::handle value, const char* name) {
  return py::str(IntegerOf(value, std::string(name) + " must be an int"));
}

std::vector<std::uint64_t> SeedList(py::handle seeds) {
  if (py::isinstance<py::array>(seeds)) {
    const auto array = py::reinterpret_borrow<py::array>(seeds);
    const char kind = array.dtype().kind();
    if (kind != 'u' && kind != 'i') {
      throw py::type_error("seeds must be integers from 0 to 2**64 - 1, not an array of dtype " +
                           std::string(py::str(array.dtype())));
    }
    if (kind == 'i' && array.size() > 0 && py::int_(array.attr("min")()) < py::int_(0)) {
      throw py::value_error("seeds must be integers from 0 to 2**64 - 1, not " +
                            std::string(py::str(array.attr("min")())));
    }
    const auto flat = py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>(
        array.attr("astype")("uint64").attr("ravel")());
    return {flat.data(), flat.data() + flat.size()};
  }
  std::vector<std::uint64_t> list;
  if (PyObject_HasAttrString(seeds.ptr(), "__len__")) {
    list.reserve(py::len(seeds));
  }
  for (const py::handle seed : py::iter(seeds)) {
    list.push_back(UnsignedArgument(seed, "a seed"));
  }
  return list;
}

}  // namespace veldran::python
