// _veldran: the native half of the package veldran.
#include "Bindings.h"

PYBIND11_MODULE(_veldran, m) {
  m.doc() =
      "The native layer of the package veldran: the settings, the run, the study engine and "
      "their writers. Import veldran, not this module.";
  m.attr("__version__") = VELDRAN_VERSION;
  veldran::python::AddErrors(m);
  // Settings is registered before the runs and the study that take it, so pybind11 can show its
  // Python name in their signatures.
  veldran::python::AddSettings(m);
  veldran::python::AddRuns(m);
  veldran::python::AddStudy(m);
  veldran::python::AddModel(m);
}
