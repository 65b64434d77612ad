/*
 * Gives Python a settings point as a value without setters, built around the table SettingRules.
 * The constructor, replace() and unpickling pass their values through WithChanges, which looks up
 * each rule by name and checks the value before storing it. read() and parse() leave the checking
 * to the settings reader, and Accepted turns its verdict into a Settings or a thrown
 * SettingsRefusal. The attributes, signatures, repr, dict and hash loop over the same table, so
 * they share its order. PointRepr and SettingsArgument serve the bindings of runs and studies.
 */
#include <pybind11/stl.h>

#include <cerrno>
#include <string>

#include "Arguments.h"
#include "Bindings.h"
#include "Errors.h"
#include "files/SettingsFile.h"
#include "settings/SampleSettings.h"
#include "settings/SettingRules.h"
#include "settings/SettingsMessages.h"
#include "settings/SettingsReader.h"
#include "system/Descriptor.h"

namespace veldran::python {

namespace {

// The words "as above" point to the repr of the sample settings, which AddSettings puts in front
// of this text.
const char* const SettingsDoc = R"(The seven values of a settings file.

Every value is checked by the settings file's own rule; a value not given
takes the sample settings file's (as above). A value the file
would refuse raises ValueError naming the setting and what it accepts:

    PhaseMode      0 to 3: the initial carrier phase pattern
    Modulate       0 or 1: whether the carriers take a symbol step each frame
    PskOrder       2, 4 or 8: the number M of phase states
    RandomSymbols  0 or 1: random symbols, or always the step 2 pi / M
    SoloHarmonic   0 (all carriers) or one odd harmonic from 7 to 29
    NoiseLevel     0 to 99
    WindowStart    0 to 35: the first sample of the analysis window

A Settings never changes; replace() makes a changed copy. Two are equal
when their seven values are.)";

const char* const NotAnInt = " must be an int, not ";

// Checks the type, then the width, then the rule, and narrows to 16 bits only at the end. Narrowed
// earlier, 65537 would wrap to 1 and pass as a valid Modulate.
std::int16_t CheckedValue(const SettingRule& rule, py::handle value) {
  // A bool counts as an int in Python, so it is refused by name: Modulate=True is a TypeError.
  // Asking for __index__ lets NumPy's integers in and keeps floats out.
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(rule.name) + NotAnInt + Py_TYPE(value.ptr())->tp_name);
  }
  // PyNumber_Index returns a new reference, which is why it is stolen and not borrowed. It is null
  // when the object's own __index__ raised, and that exception is passed on.
  const py::int_ integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!integer) {
    throw py::error_already_set();
  }
  int overflow = 0;
  const long long parsed = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
  // A value beyond 64 bits is refused like any other outside the rule.
  const std::int64_t asked = overflow != 0 ? std::int64_t{-1} : parsed;
  // After an overflow the rule's own refusal would speak of -1, so the message is built from the
  // repr of the int the caller gave.
  if (auto refusal = RefusalOf(rule, asked)) {
    throw py::value_error(overflow != 0 ? std::string(rule.name) + " cannot be " +
                                              std::string(py::repr(integer)) + ": it takes " +
                                              std::string(rule.accepted)
                                        : *refusal);
  }
  return static_cast<std::int16_t>(parsed);
}

// An unknown name is a TypeError, as Python itself makes of an unexpected keyword; a known name
// with a bad value is a ValueError.
const SettingRule& RuleNamed(const std::string& name) {
  const SettingRule* rule = FindSettingRule(name);
  if (rule == nullptr) {
    throw py::type_error("no setting is called '" + name + "' (the settings are " +
                         SettingNameList() + ")");
  }
  return *rule;
}

// The settings with every given value checked and applied.
Settings WithChanges(Settings settings, const py::kwargs& changes) {
  // The changes go into the by-value parameter, so a refusal halfway through leaves the caller's
  // Settings as it was.
  for (const auto& [name, value] : changes) {
    const SettingRule& rule = RuleNamed(py::str(name));
    settings.*(rule.field) = CheckedValue(rule, value);
  }
  return settings;
}

// The shared end of Read and Parse. The settings are dereferenced only once the verdict is known
// to accept them; a refusal carries the first line of the programs' message and the number of the
// failed line.
Settings Accepted(const SettingsVerdict& verdict, const std::string& name) {
  if (!verdict.Accepted()) {
    const std::string reason = verdict.streamTooLong ? StreamTooLongReason() : "";
    throw SettingsRefusal{BadValueLineLines(name, verdict.failedLine, reason).front(),
                          verdict.failedLine};
  }
  return *verdict.settings;
}

Settings Read(const py::object& path) {
  // The path's bytes as the system takes them, for a str, bytes or path object.
  const std::string name = py::bytes(py::module_::import("os").attr("fsencode")(path));
  const SettingsReading reading = ReadSettingsAt(name);
  // No verdict means the file could not be read, and the error number says why. There is no failed
  // line to report then, hence the nullopt; a file that was read but refused goes through Accepted
  // instead.
  if (!reading.verdict) {
    // As the programs say it: the reason after the words, unless nothing is there.
    const std::string reason = reading.error == ENOENT ? "" : ErrorReason(reading.error);
    throw SettingsRefusal{FileNotFoundLines(name, reason).front(), std::nullopt};
  }
  return Accepted(*reading.verdict, name);
}

// Opens no file: `name` only fills the message. The view looks into the bytes object, which the
// argument keeps alive for the call.
Settings Parse(const py::bytes& data, const std::string& name) {
  return Accepted(ReadSettingsText(std::string_view(data)), name);
}

// Also the pickled form of a Settings, so its keys must remain names that RuleNamed finds.
py::dict AsDict(const Settings& settings) {
  py::dict values;
  for (const SettingRule& rule : SettingRules) {
    values[py::str(std::string(rule.name))] = settings.*(rule.field);
  }
  return values;
}

// The keyword arguments of the constructor and of replace(), with the
// sample file's values as their defaults.
std::string KeywordSignature(const std::string& name) {
  std::string text = name + "(self, /, *";
  for (const SettingRule& rule : SettingRules) {
    text += ", " + std::string(rule.name) + "=" + std::to_string(SampleSettings().*(rule.field));
  }
  return text + ")";
}

}  // namespace

std::string SettingsRepr(const Settings& settings) {
  std::string text = "Settings(";
  for (const SettingRule& rule : SettingRules) {
    // The text ends in '(' only before the first value, so the separator goes between values and
    // not in front of them.
    text += text.back() == '(' ? "" : ", ";
    text += std::string(rule.name) + "=" + std::to_string(settings.*(rule.field));
  }
  return text + ")";
}

std::string PointRepr(const Settings& settings, const ModelVariant& variant) {
  const std::string model = VariantText(variant);
  return SettingsRepr(settings) + (model.empty() ? "" : " " + model);
}

// The reference points into the Python object, so it holds only as long as the caller keeps that
// object alive. Testing the type first gives an error that names the argument; None fails the test
// too.
const Settings& SettingsArgument(py::handle value) {
  if (!py::isinstance<Settings>(value)) {
    throw py::type_error("settings must be a veldran.Settings, not " + TypeName(value));
  }
  return value.cast<const Settings&>();
}

void AddSettings(py::module_& m) {
  const Settings& sample = SampleSettings();
  const std::string doc = SettingsRepr(sample) + "\n\n" + SettingsDoc;
  py::class_<Settings> settings(m, "Settings", doc.c_str());
  // Starting from the sample settings makes Settings() equal to the sample.
  settings.def(
      py::init([](const py::kwargs& values) { return WithChanges(SampleSettings(), values); }),
      Signed(KeywordSignature("__init__"),
             "Checks every value given by the settings file's rules; the others take the sample "
             "file's.")
          .c_str());
  for (const SettingRule& rule : SettingRules) {
    const std::string doc = "Line " + std::to_string(rule.line) +
                            " of the settings file: " + std::string(rule.accepted) +
                            " (sample: " + std::to_string(sample.*(rule.field)) + ").";
    // The getter captures the member pointer by value, as it runs long after this loop has ended.
    settings.def_property_readonly(
        std::string(rule.name).c_str(),
        [field = rule.field](const Settings& s) { return s.*field; }, doc.c_str());
  }
  // replace() is WithChanges itself, with the object as its starting point. is_operator makes a
  // comparison with another type return NotImplemented instead of raising, so Python settles it.
  // Unpickling starts from blank Settings, which the full dict of AsDict fills, each value being
  // checked again.
  settings
      .def_static("read", &Read, py::arg("path"),
                  Signed("read(path)",
                         "Reads a settings file with the settings reader of the programs.\n\n"
                         "Raises SettingsRefused with the programs' line, e.g. 'Error in file "
                         "PATH line number 33', and the line number; or 'file PATH not found' "
                         "when the file cannot be read.")
                      .c_str())
      .def_static("parse", &Parse, py::arg("data"), py::arg("name") = "<data>",
                  Signed("parse(data, name='<data>')",
                         "Reads the bytes of a settings file with the settings reader of the "
                         "programs; `name` stands for the file in the message of "
                         "SettingsRefused.")
                      .c_str())
      .def("replace", &WithChanges,
           Signed(KeywordSignature("replace"),
                  "A copy with the given settings changed, each checked: "
                  "s.replace(NoiseLevel=40).")
               .c_str())
      .def("text", &SettingsFileText,
           Signed("text(self, /)",
                  "A settings file with these values: the sample file with its seven value "
                  "lines filled in. The programs read it back to the same settings.")
               .c_str())
      .def(
          "as_dict", &AsDict,
          Signed("as_dict(self, /)", "The seven values by name, in the order of the file.").c_str())
      .def("__repr__", &SettingsRepr,
           Signed("__repr__(self, /)", "Settings(NAME=VALUE, ...).").c_str())
      .def(
          "__eq__", [](const Settings& a, const Settings& b) { return a == b; }, py::is_operator(),
          Signed("__eq__(self, other, /)", "Equal when the seven values are.").c_str())
      .def(
          "__hash__",
          [](const Settings& s) {
            // The values act as digits in base 100: a 40 followed by a 5 adds 4005, the reverse
            // adds 540. As accepted values run from 0 to 99, different settings get different
            // numbers, and seven such digits stay below 10 to the 14th, well within 64 bits.
            std::int64_t h = 0;
            for (const SettingRule& rule : SettingRules) {
              h = h * 100 + s.*(rule.field);
            }
            return h;
          },
          Signed("__hash__(self, /)", "The same for equal settings.").c_str())
      .def(py::pickle(
          [](const Settings& s) { return AsDict(s); },
          [](const py::dict& values) { return WithChanges(Settings{}, py::kwargs(values)); }));
}

}  // namespace veldran::python
