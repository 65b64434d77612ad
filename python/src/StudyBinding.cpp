#include <pybind11/stl.h>

#include <atomic>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Arguments.h"
#include "Bindings.h"
#include "StudyOutcome.h"
#include "host/MemoryLimit.h"
#include "pool/StudyPool.h"
#include "settings/SettingRules.h"
#include "study/StudyArguments.h"

namespace veldran::python {

namespace {

// Watches a study for the interpreter: between blocks, a few times a second,
// it lets Python run its signal handlers (Ctrl-C raises KeyboardInterrupt
// there) and calls the progress callback with the runs counted and the runs
// the study may take in all: each point's share, less what a point that
// stopped early left. An exception from either stops the study at the next
// block and is raised once it has returned.
class InterpreterWatch : public StudyListener {
 public:
  InterpreterWatch(std::atomic<bool>& stop, py::object progress, const Study& study, Shard shard)
      : stop_(stop),
        progress_(std::move(progress)),
        pointRuns_(shard.RunsOf(study)),
        pointsLeft_(study.PointCount()) {}

  void PointFinished(std::size_t /*point*/, const PointResult& result,
                     double /*seconds*/) override {
    finishedRuns_ += result.tally.Runs();
    --pointsLeft_;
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
        // In Python's ints: the runs of a large grid need not fit 64 bits.
        const py::int_ finished(finishedRuns_);
        progress_(finished + py::int_(progress.runs),
                  finished + py::int_(pointsLeft_) * py::int_(pointRuns_));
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
  std::uint64_t pointRuns_;
  std::size_t pointsLeft_;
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
                                     .threads = "threads",
                                     .noise = "noise",
                                     .detector = "detector",
                                     .explain = "explain",
                                     .explainAt = "explain_at"};

// The model's arguments of study(): the names of a variant (None: the
// modem's own), the chain, and the rate of its losses.
struct ModelArguments {
  py::handle noise;
  py::handle detector;
  bool explain = false;
  py::handle explainAt;
};

std::optional<std::string> NameArgument(py::handle value, const char* name) {
  if (value.is_none()) {
    return std::nullopt;
  }
  if (!py::isinstance<py::str>(value)) {
    throw py::type_error(std::string(name) + " must be a str, not " + TypeName(value));
  }
  return value.cast<std::string>();
}

// A rate as the shortest decimal that reads back as the float, the text a
// command line would give for it.
std::optional<std::string> RateArgument(py::handle value, const char* name) {
  if (value.is_none()) {
    return std::nullopt;
  }
  if (PyBool_Check(value.ptr()) || !(PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr()))) {
    throw py::type_error(std::string(name) + " must be a float, not " + TypeName(value));
  }
  return std::string(py::repr(py::reinterpret_steal<py::object>(PyNumber_Float(value.ptr()))));
}

// A shard asked for as (i, n), i counted from 1, as the text I/N of the
// command line's --shard, which the study engine checks; none for the whole
// study.
std::optional<std::string> ShardText(py::handle shard) {
  if (shard.is_none()) {
    return std::nullopt;
  }
  if (!PyTuple_Check(shard.ptr()) || py::len(shard) != 2) {
    throw py::type_error("shard must be a pair (i, n) of ints, shard i of n counted from 1, not " +
                         TypeName(shard));
  }
  return CountText(shard[py::int_(0)], "shard's i") + "/" +
         CountText(shard[py::int_(1)], "shard's n");
}

// The study as a command line would give it: the seven settings as seven
// --set in file order, the sweeps as their texts, the counts as decimal
// text, checked by the study engine within the memory limit the programs
// find.
StudyRequest StudyOf(const Settings& base, const std::vector<std::string>& sweepTexts,
                     py::handle runs, py::handle minErrors, py::handle seed, py::handle threads,
                     py::handle shard, const ModelArguments& model) {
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
  given.shard = ShardText(shard);
  given.noise = NameArgument(model.noise, "noise");
  given.detector = NameArgument(model.detector, "detector");
  given.explain = model.explain;
  given.explainAt = RateArgument(model.explainAt, "explain_at");
  given.memoryLimit = memory.limit;
  auto built = BuildStudy(given);
  if (auto* refusal = std::get_if<std::string>(&built)) {
    throw py::value_error(*refusal);
  }
  return std::get<StudyRequest>(std::move(built));
}

StudyOutcome RunStudyFor(py::handle settings, const std::vector<std::string>& sweepTexts,
                         py::handle runs, py::handle minErrors, py::handle seed,
                         py::handle threadArgument, unsigned cores, py::object progress,
                         py::handle shardArgument, const ModelArguments& model) {
  const StudyRequest request = StudyOf(SettingsArgument(settings), sweepTexts, runs, minErrors,
                                       seed, threadArgument, shardArgument, model);
  const Study& study = request.study;
  const Shard shard = request.shard;
  StudyOutcome outcome;
  outcome.threads = request.threads > 0 ? request.threads : cores;
  std::atomic<bool> stop{false};
  InterpreterWatch watch(stop, progress, study, shard);
  {
    const py::gil_scoped_release unlocked;
    outcome.run = RunStudy(study, shard, outcome.threads, stop, watch);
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
    const std::uint64_t counted = RunsCounted(outcome.run.result);
    progress(counted, counted);
  }
  return outcome;
}

}  // namespace

void AddStudy(py::module_& m) {
  m.def(
      "_study",
      [](py::handle settings, const std::vector<std::string>& sweeps, py::handle runs,
         py::handle minErrors, py::handle seed, py::handle threads, unsigned cores,
         py::object progress, py::handle shard, py::handle noise, py::handle detector, bool explain,
         py::handle explainAt) {
        return Named("study", [&] {
          return RunStudyFor(settings, sweeps, runs, minErrors, seed, threads, cores, progress,
                             shard, {noise, detector, explain, explainAt});
        });
      },
      py::arg("settings"), py::arg("sweeps"), py::arg("runs"), py::arg("min_errors"),
      py::arg("seed"), py::arg("threads"), py::arg("cores"), py::arg("progress"), py::arg("shard"),
      py::arg("noise") = py::none(), py::arg("detector") = py::none(), py::arg("explain") = false,
      py::arg("explain_at") = py::none());
}

}  // namespace veldran::python
