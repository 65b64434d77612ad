/*
 * Creates the module's two exception classes and translates the C++ types RangeViolation and
 * SettingsRefusal into them. The classes live as attributes of the module, and the translator
 * looks them up again by name for each exception it turns into a Python error. Code that refuses a
 * settings text therefore throws a plain C++ struct and builds no Python error itself.
 */
#include "Errors.h"

#include "Bindings.h"
#include "common/Arithmetic.h"
#include "common/RangeViolation.h"

namespace veldran::python {

namespace {

const char* const RangeErrorDoc =
    "A range check of the run failed: a table index or a narrowed value outside its bounds.\n\n"
    "It cannot happen with settings the reader accepts. The message is the line the programs "
    "print before they end with exit code 201.";

const char* const SettingsRefusedDoc =
    "The settings reader refused a settings text, or the file could not be read.\n\n"
    "Attributes:\n"
    "    line: the first line the programs show, e.g.\n"
    "        'Error in file VELDRAN.txt line number 33' or 'file VELDRAN.txt not found'.\n"
    "    line_number: the number of the value line that failed, or None when the file "
    "could not be read.";

// The module, as the package imports it.
constexpr const char* ModuleName = "veldran._veldran";

// An exception of the class `name` of this module with `message`. The class
// is looked up in the module when it is raised, so no Python object is kept
// in a C++ variable beyond the interpreter's life.
py::object ErrorOf(const char* name, const std::string& message) {
  py::object type = py::module_::import(ModuleName).attr(name);
  py::object error = type(message);
  return error;
}

void Raise(const py::object& error) {
  // PyErr_SetObject takes references of its own, so the caller's object may go out of scope while
  // the error is pending.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

}  // namespace

void AddErrors(py::module_& m) {
  // PyErr_NewExceptionWithDoc returns a new reference, which reinterpret_steal adopts without
  // counting it twice. The base classes matter to callers: `except RuntimeError` also catches
  // RangeError, and `except ValueError` also catches SettingsRefused.
  m.attr("RangeError") = py::reinterpret_steal<py::object>(
      PyErr_NewExceptionWithDoc("veldran.RangeError", RangeErrorDoc, PyExc_RuntimeError, nullptr));
  m.attr("SettingsRefused") = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "veldran.SettingsRefused", SettingsRefusedDoc, PyExc_ValueError, nullptr));

  // An exception that neither catch clause matches leaves this lambda again, and pybind11 then
  // offers it to its next translator.
  py::register_local_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) {
        std::rethrow_exception(thrown);
      }
    } catch (const RangeViolation& violation) {
      Raise(ErrorOf("RangeError", RunTimeErrorReport(violation)));
    } catch (const SettingsRefusal& refusal) {
      py::object error = ErrorOf("SettingsRefused", refusal.line);
      error.attr("line") = refusal.line;
      // Both branches are made py::object because int_ and none have no common type for the
      // conditional operator.
      error.attr("line_number") =
          refusal.lineNumber ? py::object(py::int_(*refusal.lineNumber)) : py::object(py::none());
      Raise(error);
    }
  });

  m.def(
      "_narrow16", [](std::int32_t value) { return Narrow16(value, "the tested value"); },
      py::arg("value"),
      "For the tests: the run's check that a value fits 16 bits, which raises RangeError when "
      "it does not.");
}

}  // namespace veldran::python
