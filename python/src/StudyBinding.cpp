#include <pybind11/stl.h>

#include <atomic>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Arguments.h"
#include "Bindings.h"
#include "pool/StudyPool.h"
#include "results/ResultJson.h"
#include "results/ResultTable.h"
#include "settings/SettingRules.h"
#include "sweeps/SweepText.h"

namespace veldran::python {

namespace {

// A study as it ended: every point's counts, and whether Ctrl-C cut it short.
struct StudyOutcome {
  StudyRun run;
  unsigned threads = 1;
};

// Watches a study for the interpreter: between blocks, a few times a second,
// it lets Python run its signal handlers (Ctrl-C raises KeyboardInterrupt
// there) and calls the progress callback. An exception from either stops
// the study at the next block and is raised once it has returned.
class InterpreterWatch : public StudyListener {
 public:
  InterpreterWatch(std::atomic<bool>& stop, py::object progress)
      : stop_(stop), progress_(std::move(progress)) {}

  void PointFinished(std::size_t /*point*/, const PointResult& result,
                     double /*seconds*/) override {
    finishedRuns_ += result.tally.Runs();
  }

  void Progress(const StudyProgress& progress) override {
    if (failure_) {
      return;
    }
    const py::gil_scoped_acquire locked;
    try {
      if (PyErr_CheckSignals() != 0) {
        throw py::error_already_set();
      }
      if (!progress_.is_none()) {
        progress_(finishedRuns_ + progress.runs);
      }
    } catch (py::error_already_set& raised) {
      failure_.emplace(std::move(raised));
      stop_ = true;
    }
  }

  std::optional<py::error_already_set>& Failure() { return failure_; }

 private:
  std::atomic<bool>& stop_;
  py::object progress_;
  std::uint64_t finishedRuns_ = 0;
  std::optional<py::error_already_set> failure_;
};

Study StudyOf(const Settings& base, const std::vector<std::string>& sweepTexts, py::handle runs,
              py::handle minErrors, py::handle seed) {
  Study study;
  study.base = base;
  // The base point as the seven --set of a command line, in file order.
  for (const SettingRule& rule : SettingRules) {
    study.setTexts.push_back(std::string(rule.name) + "=" + std::to_string(base.*(rule.field)));
  }
  for (const std::string& text : sweepTexts) {
    auto parsed = ParseSweep(text);
    if (auto* message = std::get_if<std::string>(&parsed)) {
      throw py::value_error(*message);
    }
    study.sweeps.push_back(std::get<Sweep>(std::move(parsed)));
  }
  if (auto repeated = RepeatedSweep(study.sweeps)) {
    throw py::value_error(*repeated);
  }
  study.runs = UnsignedArgument(runs, "runs", 1);
  study.minErrors = UnsignedArgument(minErrors, "min_errors");
  study.seed = UnsignedArgument(seed, "seed");
  return study;
}

std::uint64_t RunsCounted(const StudyResult& result) {
  std::uint64_t runs = 0;
  for (const PointResult& point : result.points) {
    runs += point.tally.Runs();
  }
  return runs;
}

StudyOutcome RunStudyFor(const Settings& base, const std::vector<std::string>& sweepTexts,
                         py::handle runs, py::handle minErrors, py::handle seed,
                         py::handle threadArgument, py::object progress) {
  const Study study = StudyOf(base, sweepTexts, runs, minErrors, seed);
  StudyOutcome outcome;
  outcome.threads = static_cast<unsigned>(UnsignedArgument(threadArgument, "threads", 1, 1024));
  std::atomic<bool> stop{false};
  InterpreterWatch watch(stop, progress);
  {
    const py::gil_scoped_release unlocked;
    outcome.run = RunStudy(study, Shard{}, outcome.threads, stop, watch);
  }
  if (auto& failure = watch.Failure()) {
    if (failure->matches(PyExc_KeyboardInterrupt)) {
      // What was counted goes with the interrupt, marked partial.
      py::object interrupt = failure->value();
      interrupt.attr("study") = py::cast(std::move(outcome));
    }
    throw *failure;
  }
  if (!progress.is_none()) {
    progress(RunsCounted(outcome.run.result));
  }
  return outcome;
}

}  // namespace

void AddStudy(py::module_& m) {
  py::class_<StudyOutcome>(m, "_Study")
      .def("to_json",
           [](const StudyOutcome& s) { return ResultJson(s.run.result, VELDRAN_VERSION); })
      .def("to_csv", [](const StudyOutcome& s) { return ResultCsv(s.run.result); })
      .def_property_readonly("seconds", [](const StudyOutcome& s) { return s.run.seconds; })
      .def_property_readonly("point_seconds",
                             [](const StudyOutcome& s) { return s.run.pointSeconds; })
      .def_property_readonly("runs",
                             [](const StudyOutcome& s) { return RunsCounted(s.run.result); })
      .def_property_readonly("threads", [](const StudyOutcome& s) { return s.threads; });
  m.def("_study", &RunStudyFor, py::arg("settings"), py::arg("sweeps"), py::arg("runs"),
        py::arg("min_errors"), py::arg("seed"), py::arg("threads"), py::arg("progress"));
}

}  // namespace veldran::python
