// Runs and RunValues: many runs' values, indexed, sliced and iterated as a
// sequence of runs.
#include <pybind11/numpy.h>

#include <string>

#include "Arguments.h"
#include "Bindings.h"
#include "ManyRuns.h"

namespace veldran::python {

namespace {

// What a Runs takes between the brackets besides an int: a slice, or one
// axis of ints or bools (a list of runs, a mask).
bool SelectsRuns(py::handle key) {
  // A slice passes without a look at its bounds, which the indexing itself settles later.
  if (PySlice_Check(key.ptr())) {
    return true;
  }
  // A tuple is a sequence too, but NumPy reads it as one index per axis, which would reach beyond
  // the axis of runs. Text and bytes are sequences as well, and are turned away here so that Item
  // raises its TypeError for them.
  if (PyTuple_Check(key.ptr()) || PyUnicode_Check(key.ptr()) || PyBytes_Check(key.ptr()) ||
      !PySequence_Check(key.ptr())) {
    return false;
  }
  // NumPy decides what the sequence holds: [0, 2] has kind 'i' and passes, [0.5] has kind 'f' and
  // a nested list has two axes, so both are refused. An empty list becomes an array of floats,
  // hence the separate test of its size.
  const py::array asked = py::module_::import("numpy").attr("asarray")(key);
  const char kind = asked.dtype().kind();
  return asked.ndim() == 1 && (kind == 'i' || kind == 'u' || kind == 'b' || asked.size() == 0);
}

// One run's values by its number, negative numbers counting from the end. With 5 runs the index -2
// lies within -5 to 4 and becomes 3.
OneRunValues RunAt(const ManyRuns& runs, py::handle key) {
  const auto count = static_cast<py::ssize_t>(runs.seeds.size());
  // With PyExc_IndexError given, an int too large for the index type raises IndexError instead of
  // being clipped to the nearest bound. The result -1 is both a valid index and the mark of a
  // failure, so only the pending exception tells them apart.
  py::ssize_t i = PyNumber_AsSsize_t(key.ptr(), PyExc_IndexError);
  if (i == -1 && PyErr_Occurred()) {
    throw py::error_already_set();
  }
  // The check comes before the shift, while i is still the number the caller wrote, so the message
  // repeats it. With no runs, no index passes.
  if (i < -count || i >= count) {
    throw py::index_error("run " + std::to_string(i) + " of " + std::to_string(count) +
                          " runs: the index must be from " + std::to_string(-count) + " to " +
                          std::to_string(count - 1));
  }
  i = i < 0 ? i + count : i;
  // An int, not a slice of length one, makes NumPy drop the axis of runs: plane goes from N x 3 x
  // 12 x 2 to 3 x 12 x 2.
  const py::int_ at(i);
  return {runs.settings, runs.variant, runs.seeds.at(i), runs.values.Indexed(at)};
}

// Sorts a key into one run, several runs or a TypeError. The order matters little between the
// first two, as their conditions do not overlap for ints and slices, but an array has to be told
// apart by its axes first.
py::object Item(const ManyRuns& runs, py::handle key) {
  // An array of one axis has an __index__ too, which only a single element
  // answers.
  const bool array = py::isinstance<py::array>(key) && py::array(key.cast<py::array>()).ndim() > 0;
  // A Python bool has an __index__, so without this test runs[True] would quietly give run 1;
  // instead it falls through to the TypeError.
  if (!array && !PyBool_Check(key.ptr()) && PyIndex_Check(key.ptr())) {
    return py::cast(RunAt(runs, key));
  }
  if (SelectsRuns(key)) {
    // Indices as NumPy takes them: a list becomes an array, as it would be,
    // an empty one an empty array of indices.
    py::object index = py::reinterpret_borrow<py::object>(key);
    // Converted once, so that the seeds and the value arrays are all indexed by the same array.
    // The empty case needs its cast because NumPy refuses an array of floats as indices.
    if (!PySlice_Check(key.ptr())) {
      const py::module_ numpy = py::module_::import("numpy");
      index = numpy.attr("asarray")(key);
      if (py::len(index) == 0) {
        index = index.attr("astype")(numpy.attr("intp"));
      }
    }
    // One index for seeds and values keeps entry k of both on the same run. Repeats are kept: [2,
    // 2] gives a Runs of two entries, both run 2.
    return py::cast(ManyRuns{runs.settings, runs.variant, IndexedArray(runs.seeds, index),
                             runs.values.Indexed(index)});
  }
  throw py::type_error(
      "Runs are indexed by an int, a slice, or a list or array of ints or "
      "bools (one a run), not " +
      TypeName(key));
}

std::string RunsRepr(const ManyRuns& runs) {
  const std::size_t count = runs.seeds.size();
  if (count == 0) {
    return "<veldran.Runs: no runs of " + PointRepr(runs.settings, runs.variant) + ">";
  }
  // The first and the last three seeds, as NumPy summarises an array.
  std::string listed;
  for (std::size_t i = 0; i < count; ++i) {
    if (count > 6 && i == 3) {
      listed += ", ...";
      // The jump lands one short because continue still runs ++i. With 10 seeds, 0 to 2 are
      // listed, i becomes 6 and then 7, and 7 to 9 follow; with 6 or fewer every seed is listed.
      i = count - 4;
      continue;
    }
    listed += (i == 0 ? "" : ", ") + std::to_string(runs.seeds.at(static_cast<py::ssize_t>(i)));
  }
  return "<veldran.Runs: " + std::to_string(count) + (count == 1 ? " run of " : " runs of ") +
         PointRepr(runs.settings, runs.variant) + ", seeds [" + listed + "]>";
}

std::string ValuesRepr(const OneRunValues& run) {
  // The text is empty when the run keeps neither the errors nor the decisions, and then the colon
  // goes as well.
  const std::string marks = MarksText(run.values);
  return "<veldran.RunValues seed=" + std::to_string(run.seed) + " " +
         PointRepr(run.settings, run.variant) + (marks.empty() ? "" : ": " + marks) + ">";
}

}  // namespace

void AddManyRuns(py::module_& m) {
  const std::string oneDoc =
      Signed("RunValues()",
             "The values of one run of a Runs, without its picture: the same read-only arrays "
             "as a Run's. runs[i] gives run i; veldran.run(values.settings, values.seed, "
             "noise=values.noise, detector=values.detector) draws it.");
  py::class_<OneRunValues> one(m, "RunValues", oneDoc.c_str());
  MadeBy(one, "indexing a Runs, runs[i],");
  one.def_readonly("settings", &OneRunValues::settings, "The run's settings.")
      .def_readonly("seed", &OneRunValues::seed, "The run's seed, an int.")
      .def("__repr__", &ValuesRepr,
           Signed("__repr__(self, /)", "The seed, the settings and the error marks.").c_str());
  // The variant is handed over through a function, so one helper serves both classes.
  AddModelProperties(one, [](const OneRunValues& r) { return r.variant; });
  AddValueArrays(one, &OneRunValues::values);

  const std::string manyDoc =
      Signed("Runs()",
             "Many runs of one settings point without pictures, their values stacked along a "
             "first axis of one entry per seed: plane is N x 3 x 12 x 2 where a Run's is 3 x 12 "
             "x 2. Made by veldran.runs(). A sequence of runs: runs[i] gives run i's values (a "
             "RunValues), a slice, a list of indices or a mask gives those runs (a Runs), "
             "iterating gives every run's values. Every array is read only, but those "
             "handed to veldran.runs() in out=, which stay the caller's.");
  py::class_<ManyRuns> many(m, "Runs", manyDoc.c_str());
  MadeBy(many, "veldran.runs()");
  many.def_readonly("settings", &ManyRuns::settings, "The runs' settings.")
      .def_readonly("seeds", &ManyRuns::seeds, "The seeds, uint64, in the order given.")
      .def(
          "__len__", [](const ManyRuns& r) { return r.seeds.size(); },
          Signed("__len__(self, /)", "The number of runs.").c_str())
      .def("__getitem__", &Item,
           Signed("__getitem__(self, key, /)",
                  "runs[i]: run i's values, a RunValues (negative i counts from the end). "
                  "runs[a:b:s], runs[[i, j, ...]], runs[mask]: those runs, a Runs.")
               .c_str())
      .def(
          "__iter__",
          [](py::object self) {
            // A lazy map over the indices: each RunValues is made only when the loop asks for it,
            // through the same path as runs[i]. The bound __getitem__ keeps the Runs alive while
            // the iterator lives.
            return py::module_::import("builtins")
                .attr("map")(self.attr("__getitem__"),
                             py::module_::import("builtins").attr("range")(py::len(self)));
          },
          Signed("__iter__(self, /)", "Every run's values in turn, each a RunValues.").c_str())
      .def("__repr__", &RunsRepr,
           Signed("__repr__(self, /)", "The number of runs, their settings and seeds.").c_str());
  AddModelProperties(many, [](const ManyRuns& r) { return r.variant; });
  AddValueArrays(many, &ManyRuns::values);
}

}  // namespace veldran::python
