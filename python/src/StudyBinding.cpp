#include <pybind11/stl.h>

#include <atomic>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Arguments.h"
#include "Bindings.h"
#include "StudyOutcome.h"
#include "pool/StudyPool.h"
#include "settings/SettingRules.h"
#include "sweeps/SweepText.h"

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

// A shard asked for as (i, n), i counted from 1; None for the whole study.
Shard ShardArgument(py::handle shard) {
  if (shard.is_none()) {
    return Shard{};
  }
  if (!PyTuple_Check(shard.ptr()) || py::len(shard) != 2) {
    throw py::type_error(
        "shard must be a pair (i, n) of ints, shard i of n counted from 1, "
        "not " +
        TypeName(shard));
  }
  // Read as the command line's --shard i/n, with its bounds and message.
  const std::uint64_t index = UnsignedArgument(shard[py::int_(0)], "shard's i");
  const std::uint64_t count = UnsignedArgument(shard[py::int_(1)], "shard's n");
  auto parsed = ParseShard(std::to_string(index) + "/" + std::to_string(count));
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    throw py::value_error("shard " + *refusal);
  }
  return std::get<Shard>(parsed);
}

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

StudyOutcome RunStudyFor(py::handle settings, const std::vector<std::string>& sweepTexts,
                         py::handle runs, py::handle minErrors, py::handle seed,
                         py::handle threadArgument, py::object progress, py::handle shardArgument) {
  const Study study = StudyOf(SettingsArgument(settings), sweepTexts, runs, minErrors, seed);
  const Shard shard = ShardArgument(shardArgument);
  StudyOutcome outcome;
  outcome.threads = static_cast<unsigned>(UnsignedArgument(threadArgument, "threads", 1, 1024));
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
         py::handle minErrors, py::handle seed, py::handle threads, py::object progress,
         py::handle shard) {
        return Named("study", [&] {
          return RunStudyFor(settings, sweeps, runs, minErrors, seed, threads, progress, shard);
        });
      },
      py::arg("settings"), py::arg("sweeps"), py::arg("runs"), py::arg("min_errors"),
      py::arg("seed"), py::arg("threads"), py::arg("progress"), py::arg("shard"));
}

}  // namespace veldran::python
