#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "run/ModelVariant.h"
#include "settings/Settings.h"

namespace veldran::python {

namespace py = pybind11;

// Each part of the module adds its classes and functions here.
void AddErrors(py::module_& m);
void AddSettings(py::module_& m);
void AddRuns(py::module_& m);
void AddManyRuns(py::module_& m);
void AddStudy(py::module_& m);
void AddStudyResults(py::module_& m);
void AddModel(py::module_& m);

// A docstring that starts with the signature help() and inspect show:
// "to_png(self, /)" or "seed_of_run(seed, run)", then `doc`. The module's
// functions carry no signature of pybind11's own, which names C++ types.
std::string Signed(const std::string& signature, const std::string& doc);

// A class that only the module makes: __new__ and __init__ refuse, naming
// the function that makes one, and help() shows them without arguments
// (the module makes its objects without calling either).
template <typename Class>
void MadeBy(py::class_<Class>& type, const char* maker) {
  const std::string name = py::str(type.attr("__name__"));
  const std::string message = name + " cannot be made directly: " + maker + " makes one";
  const std::string doc = "Not made directly: " + std::string(maker) + " makes a " + name + ".";
  auto refuse = [message](py::handle, py::args, py::kwargs) { throw py::type_error(message); };
  type.def_static("__new__", refuse, Signed("__new__(cls, /)", doc).c_str());
  type.def("__init__", refuse, Signed("__init__(self, /)", doc).c_str());
}

// The settings as Python writes them: "Settings(PhaseMode=1, ...)".
std::string SettingsRepr(const Settings& settings);

// The settings and, for a variant, the model, as a repr names a run's:
// "Settings(...)", "Settings(...) noise gaussian, detector ideal".
std::string PointRepr(const Settings& settings, const ModelVariant& variant);

// The properties "noise" and "detector" of a class of runs, the names of the
// model its runs were run under.
template <typename Class, typename VariantOf>
void AddModelProperties(py::class_<Class>& type, VariantOf variantOf) {
  type.def_property_readonly(
          "noise", [variantOf](const Class& c) { return std::string(NameOf(variantOf(c).noise)); },
          "The noise model it was run under: \"spec\" (the modem's own), \"centred\" or "
          "\"gaussian\".")
      .def_property_readonly(
          "detector",
          [variantOf](const Class& c) { return std::string(NameOf(variantOf(c).detector)); },
          "The detector it was run under: \"spec\" (the modem's own), \"exact-sectors\" or "
          "\"ideal\".");
}

// A settings argument, or a TypeError naming what was given.
const Settings& SettingsArgument(py::handle value);

}  // namespace veldran::python
