// _veldran: the native half of the package veldran.
#include <pybind11/options.h>

#include "Bindings.h"

namespace veldran::python {

std::string Signed(const std::string& signature, const std::string& doc) {
  return signature + "\n--\n\n" + doc;
}

}  // namespace veldran::python

PYBIND11_MODULE(_veldran, m) {
  m.doc() =
      "The native layer of the package veldran: the settings, the run, the study engine and "
      "their writers. Import veldran, not this module.";
  m.attr("__version__") = VELDRAN_VERSION;
  // Every docstring starts with the signature a person writes (see Signed).
  pybind11::options options;
  options.disable_function_signatures();
  veldran::python::AddErrors(m);
  veldran::python::AddSettings(m);
  veldran::python::AddRuns(m);
  veldran::python::AddManyRuns(m);
  veldran::python::AddStudy(m);
  veldran::python::AddStudyResults(m);
  veldran::python::AddModel(m);
}
