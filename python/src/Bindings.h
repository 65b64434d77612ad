#pragma once

#include <pybind11/pybind11.h>

namespace veldran::python {

namespace py = pybind11;

// Each part of the module adds its classes and functions here.
void AddErrors(py::module_& m);
void AddSettings(py::module_& m);
void AddRuns(py::module_& m);
void AddStudy(py::module_& m);
void AddModel(py::module_& m);

}  // namespace veldran::python
