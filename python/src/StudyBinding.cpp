#include <pybind11/stl.h>

#include <atomic>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Arguments.h"
#include "Bindings.h"
#include "host/MemoryLimit.h"
#include "pool/StudyPool.h"
#include "results/ResultJson.h"
#include "results/ResultTable.h"
#include "settings/SettingRules.h"
#include "study/StudyArguments.h"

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

// The arguments of study() by their keywords.
constexpr ArgumentNames KeywordNames{.set = "settings",
                                     .sweep = "sweep",
                                     .runs = "runs",
                                     .minErrors = "min_errors",
                                     .seed = "seed",
                                     .shard = "shard",
                                     .threads = "threads"};

// The study as a command line would give it: the seven settings as seven
// --set in file order, the sweeps as their texts, the counts as decimal
// text, checked by the study engine within the memory limit the programs
// find.
StudyRequest StudyOf(const Settings& base, const std::vector<std::string>& sweepTexts,
                     py::handle runs, py::handle minErrors, py::handle seed, py::handle threads) {
  const MemoryLimitFound memory = FindMemoryLimit();
  if (!memory.refusal.empty()) {
    throw py::value_error(memory.refusal);
  }
  StudyArguments given;
  given.names = KeywordNames;
  given.base = base;
  for (const SettingRule& rule : SettingRules) {
    given.sets.push_back(std::string(rule.name) + "=" + std::to_string(base.*(rule.field)));
  }
  given.sweeps = sweepTexts;
  given.runs = CountText(runs, "runs");
  given.minErrors = CountText(minErrors, "min_errors");
  given.seed = CountText(seed, "seed");
  if (!threads.is_none()) {
    given.threads = CountText(threads, "threads");
  }
  given.memoryLimit = memory.limit;
  auto built = BuildStudy(given);
  if (auto* refusal = std::get_if<std::string>(&built)) {
    throw py::value_error(*refusal);
  }
  return std::get<StudyRequest>(std::move(built));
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
                         py::handle threadArgument, unsigned cores, py::object progress) {
  const StudyRequest request = StudyOf(base, sweepTexts, runs, minErrors, seed, threadArgument);
  const Study& study = request.study;
  StudyOutcome outcome;
  outcome.threads = request.threads > 0 ? request.threads : cores;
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
        py::arg("min_errors"), py::arg("seed"), py::arg("threads"), py::arg("cores"),
        py::arg("progress"));
}

}  // namespace veldran::python
