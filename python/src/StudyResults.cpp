// A study's results for Python: its files as text, its points as columns
// of NumPy arrays for a DataFrame, and the merge of shards' parts.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Bindings.h"
#include "StudyOutcome.h"
#include "results/ResultColumns.h"
#include "results/ResultJson.h"
#include "results/ResultTable.h"
#include "results/ShardFiles.h"
#include "statistics/DesignEffect.h"
#include "statistics/EsN0Figures.h"
#include "study/ChainFigures.h"

namespace veldran::python {

namespace {

constexpr double None = std::numeric_limits<double>::quiet_NaN();

// The states a point can end in, in the order of PointState: the
// categories of the column "state".
const std::vector<PointState> States = {PointState::NotRun, PointState::Interrupted,
                                        PointState::MinErrorsReached, PointState::AllRuns};

std::vector<std::string> StateNames() {
  std::vector<std::string> names;
  for (const PointState state : States) {
    names.emplace_back(StateName(state));
  }
  return names;
}

// The names of a model's choices, in the order of its enum: the
// categories of the columns "noise" and "detector".
template <typename Model>
std::vector<std::string> ModelNames(std::initializer_list<Model> models) {
  std::vector<std::string> names;
  for (const Model model : models) {
    if (static_cast<std::size_t>(model) != names.size()) {
      throw std::logic_error("the models are not listed in their enum's order");
    }
    names.emplace_back(NameOf(model));
  }
  return names;
}

std::int8_t StateCode(PointState state) {
  for (std::size_t i = 0; i < States.size(); ++i) {
    if (States[i] == state) {
      return static_cast<std::int8_t>(i);
    }
  }
  return -1;
}

// A figure as the files write it, rounded, read back as the number it
// reads: NaN where the files leave it empty.
double Written(const std::optional<std::string>& text) {
  return text ? std::strtod(text->c_str(), nullptr) : None;
}

// One column of a frame being filled, a row at a time.
template <typename T>
class Column {
 public:
  explicit Column(std::size_t rows) : array_(static_cast<py::ssize_t>(rows)) {}
  void Put(std::size_t row, T value) { array_.mutable_data()[row] = value; }
  py::array_t<T>& Array() { return array_; }

 private:
  py::array_t<T> array_;
};

// The columns every row of a point starts with: its settings, its index,
// Es/N0, Eb/N0 and, when asked for, the reference rate. Each point's
// figures are worked out once (At), then put in each of its rows.
class PointColumns {
 public:
  PointColumns(std::size_t rows, bool reference) : rows_(rows), reference_(reference) {
    for (std::size_t i = 0; i < SettingRules.size(); ++i) {
      settings_.emplace_back(rows);
    }
  }

  void At(std::size_t index, const PointResult& point) {
    point_ = {&point,
              static_cast<std::int64_t>(index),
              Written(PointEsN0Text(point)),
              Written(PointEbN0Text(point)),
              reference_ ? Written(PointReferenceText(point)) : None,
              StateCode(point.tally.State())};
  }

  void Put(std::size_t row) {
    for (std::size_t i = 0; i < SettingRules.size(); ++i) {
      settings_[i].Put(row, point_.result->settings.*(SettingRules[i].field));
    }
    index_.Put(row, point_.index);
    esN0_.Put(row, point_.esN0);
    ebN0_.Put(row, point_.ebN0);
    if (reference_) {
      referenceRate_.Put(row, point_.reference);
    }
    state_.Put(row, point_.state);
  }

  // Into `frame`, in the order of the files: the settings, the point,
  // es_n0_db, eb_n0_db, reference, state.
  void AddTo(py::dict& frame) {
    for (std::size_t i = 0; i < SettingRules.size(); ++i) {
      frame[py::str(std::string(SettingRules[i].name))] = settings_[i].Array();
    }
    frame["point"] = index_.Array();
    frame["es_n0_db"] = esN0_.Array();
    frame["eb_n0_db"] = ebN0_.Array();
    if (reference_) {
      frame["reference"] = referenceRate_.Array();
    }
    frame["state"] = state_.Array();
  }

 private:
  struct Figures {
    const PointResult* result = nullptr;
    std::int64_t index = 0;
    double esN0 = None;
    double ebN0 = None;
    double reference = None;
    std::int8_t state = 0;
  };
  std::size_t rows_;
  bool reference_;
  Figures point_;
  std::vector<Column<std::int64_t>> settings_;
  Column<std::int64_t> index_{rows_};
  Column<double> esN0_{rows_};
  Column<double> ebN0_{rows_};
  Column<double> referenceRate_{reference_ ? rows_ : 0};
  Column<std::int8_t> state_{rows_};
};

// Decisions, error marks, unplaced decisions, the rate and its interval.
class CountColumns {
 public:
  explicit CountColumns(std::size_t rows)
      : decided_(rows), errors_(rows), unplaced_(rows), rate_(rows), low_(rows), high_(rows) {}

  void Put(std::size_t row, const DecisionTotals& totals) {
    decided_.Put(row, static_cast<std::int64_t>(totals.decided));
    errors_.Put(row, static_cast<std::int64_t>(totals.errors));
    unplaced_.Put(row, static_cast<std::int64_t>(totals.unplaced));
    rate_.Put(row, totals.Rate().value_or(None));
    const ProportionInterval interval = totals.Interval();
    low_.Put(row, interval.low);
    high_.Put(row, interval.high);
  }

  void AddTo(py::dict& frame) {
    frame["decided"] = decided_.Array();
    frame["errors"] = errors_.Array();
    frame["unplaced"] = unplaced_.Array();
    frame["rate"] = rate_.Array();
    frame["low"] = low_.Array();
    frame["high"] = high_.Array();
  }

 private:
  Column<std::int64_t> decided_, errors_, unplaced_;
  Column<double> rate_, low_, high_;
};

// The model's names in every row, as codes: the noise (spec, centred,
// gaussian) and the detector (spec, exact-sectors, ideal) in the order of
// their enums, which the Python side turns into categoricals of the names.
class ModelColumns {
 public:
  explicit ModelColumns(std::size_t rows) : noise_(rows), detector_(rows) {}

  void Put(std::size_t row, const ModelVariant& model) {
    noise_.Put(row, static_cast<std::int8_t>(model.noise));
    detector_.Put(row, static_cast<std::int8_t>(model.detector));
  }

  void AddTo(py::dict& frame) {
    frame["noise"] = noise_.Array();
    frame["detector"] = detector_.Array();
  }

 private:
  Column<std::int8_t> noise_, detector_;
};

// The study's counted model in each of `rows` rows.
void AddModelTo(py::dict& frame, const StudyResult& result, std::size_t rows) {
  const ModelVariant counted = result.study.Model().CountedVariant();
  ModelColumns model(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    model.Put(row, counted);
  }
  model.AddTo(frame);
}

// A design effect and the interval with runs as clusters, as the columns
// "design_effect", "cluster_low" and "cluster_high", each name followed by
// a suffix for a carrier's ("_k7") or a frame's ("_f2"): NaN in a row that
// has no such decisions.
class ClusterColumns {
 public:
  explicit ClusterColumns(std::size_t rows) : effect_(rows), low_(rows), high_(rows) {}

  void Put(std::size_t row, const ClusterCounts& clusters) {
    effect_.Put(row, DesignEffect(clusters).value_or(None));
    const ProportionInterval interval = ClusterInterval(clusters);
    low_.Put(row, interval.low);
    high_.Put(row, interval.high);
  }

  void PutNone(std::size_t row) {
    effect_.Put(row, None);
    low_.Put(row, None);
    high_.Put(row, None);
  }

  void AddTo(py::dict& frame, const std::string& suffix = "") {
    frame[py::str("design_effect" + suffix)] = effect_.Array();
    frame[py::str("cluster_low" + suffix)] = low_.Array();
    frame[py::str("cluster_high" + suffix)] = high_.Array();
  }

 private:
  Column<double> effect_, low_, high_;
};

// The number of the decided frame at index f, 2 to 4.
std::int16_t FrameNumber(std::size_t f) {
  return static_cast<std::int16_t>(FirstDecidedFrame + static_cast<std::int16_t>(f));
}

// One row per point: what veldran-stats --csv writes of it but the rates
// of the carriers, which the long form holds, with the design effect and
// cluster interval of each carrier (over its frames) and of each frame
// (over its carriers), as the JSON gives them. The chain's steps of a
// study that explains its rates are rows of their own (StepFrame).
py::dict PointFrame(const StudyResult& result, bool reference) {
  const std::size_t rows = result.points.size();
  PointColumns point(rows, reference);
  Column<std::int64_t> runs(rows);
  CountColumns counts(rows);
  Column<double> withUnplaced(rows);
  ClusterColumns clusters(rows);
  // Each its own arrays: a copied column would share its array.
  std::vector<ClusterColumns> carriers, frames;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    carriers.emplace_back(rows);
  }
  for (std::size_t f = 0; f < DecidedFrameCount; ++f) {
    frames.emplace_back(rows);
  }
  for (std::size_t p = 0; p < rows; ++p) {
    const PointResult& at = result.points[p];
    point.At(p, at);
    point.Put(p);
    runs.Put(p, static_cast<std::int64_t>(at.tally.Runs()));
    const DecisionTotals totals = TotalsOf(at.tally.Counts());
    counts.Put(p, totals);
    withUnplaced.Put(p, totals.RateWithUnplaced().value_or(None));
    clusters.Put(p, ClusterCountsOf(at.tally));
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      ClusterColumns& carrier = carriers[static_cast<std::size_t>(h - 1)];
      if (Transmits(at.settings, h)) {
        carrier.Put(p, CarrierClusterCounts(at.tally, h));
      } else {
        carrier.PutNone(p);
      }
    }
    for (std::size_t f = 0; f < DecidedFrameCount; ++f) {
      frames[f].Put(p, FrameClusterCounts(at.tally, FrameNumber(f)));
    }
  }
  py::dict frame;
  point.AddTo(frame);
  frame["runs"] = runs.Array();
  counts.AddTo(frame);
  frame["rate_with_unplaced"] = withUnplaced.Array();
  clusters.AddTo(frame);
  AddModelTo(frame, result, rows);
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    carriers[static_cast<std::size_t>(h - 1)].AddTo(frame, "_k" + std::to_string(HarmonicOf(h)));
  }
  for (std::size_t f = 0; f < DecidedFrameCount; ++f) {
    frames[f].AddTo(frame, "_f" + std::to_string(FrameNumber(f)));
  }
  return frame;
}

// The decisions a run makes at a point: one a carrier that sends and a
// decided frame.
std::uint64_t DecisionsPerRun(const Settings& settings) {
  std::uint64_t carriers = 0;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    carriers += Transmits(settings, h) ? 1 : 0;
  }
  return carriers * DecidedFrameCount;
}

// A figure in dB as the files write it, to 0.01 dB: NaN for none.
double WrittenDecibels(const std::optional<double>& decibels) {
  return decibels ? Written(DecibelsText(*decibels)) : None;
}

// One row per point and step of the chain (textbook, shape, mean,
// rounding, spec) of a study that explains its rates: the step's model,
// counts, rate with its plain and cluster intervals, its ratio to the step
// before with the paired interval, and where NoiseLevel is swept its Es/N0
// at the target rate and its loss against the textbook step's.
py::dict StepFrame(const StudyResult& result, bool reference) {
  if (!result.study.explain) {
    throw py::value_error("per='step' needs the chain's counts: a study with explain=True");
  }
  const std::size_t rows = result.points.size() * ChainSteps;
  const std::vector<ChainLoss> curves = ChainLosses(result);
  PointColumns point(rows, reference);
  Column<std::int8_t> step(rows);
  ModelColumns model(rows);
  Column<std::int64_t> runs(rows);
  CountColumns counts(rows);
  ClusterColumns clusters(rows);
  Column<double> ratio(rows), ratioLow(rows), ratioHigh(rows), esN0AtRate(rows), loss(rows);
  std::size_t row = 0;
  for (std::size_t p = 0; p < result.points.size(); ++p) {
    const PointResult& at = result.points[p];
    point.At(p, at);
    const std::optional<std::size_t> curve = CurveOfPoint(curves, p);
    const std::uint64_t decisions = at.tally.Runs() * DecisionsPerRun(at.settings);
    const std::array<StepFigures, ChainSteps> figures = ChainFiguresOf(at.tally);
    for (std::size_t s = 0; s < ChainSteps; ++s, ++row) {
      const StepFigures& figure = figures[s];
      point.Put(row);
      step.Put(row, static_cast<std::int8_t>(s));
      model.Put(row, ModelChain[s].model);
      runs.Put(row, static_cast<std::int64_t>(figure.clusters.runs));
      counts.Put(row, {figure.clusters.decided, figure.clusters.errors,
                       decisions - figure.clusters.decided});
      clusters.Put(row, figure.clusters);
      const bool bounded = figure.ratio && figure.ratio->interval;
      ratio.Put(row, figure.ratio ? figure.ratio->ratio : None);
      ratioLow.Put(row, bounded ? figure.ratio->interval->low : None);
      ratioHigh.Put(row, bounded ? figure.ratio->interval->high : None);
      esN0AtRate.Put(row, curve ? WrittenDecibels(curves[*curve].esN0AtRate[s]) : None);
      loss.Put(row, curve && s > 0 ? WrittenDecibels(curves[*curve].lossDb[s]) : None);
    }
  }
  py::dict frame;
  point.AddTo(frame);
  frame["step"] = step.Array();
  model.AddTo(frame);
  frame["runs"] = runs.Array();
  counts.AddTo(frame);
  clusters.AddTo(frame);
  frame["ratio"] = ratio.Array();
  frame["ratio_low"] = ratioLow.Array();
  frame["ratio_high"] = ratioHigh.Array();
  frame["es_n0_db_at_rate"] = esN0AtRate.Array();
  frame["loss_db"] = loss.Array();
  return frame;
}

// One row per point, carrier that transmits and frame 2 to 4: what
// veldran-stats --csv-long writes.
py::dict LongFrame(const StudyResult& result, bool reference) {
  std::size_t rows = 0;
  for (const PointResult& point : result.points) {
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      rows += Transmits(point.settings, h) ? DecidedFrameCount : 0;
    }
  }
  PointColumns point(rows, reference);
  Column<std::int64_t> harmonic(rows), frameNumber(rows);
  CountColumns counts(rows);
  std::size_t row = 0;
  for (std::size_t p = 0; p < result.points.size(); ++p) {
    const PointResult& at = result.points[p];
    point.At(p, at);
    const DecisionCounts& table = at.tally.Counts();
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      if (!Transmits(at.settings, h)) {
        continue;
      }
      const auto c = static_cast<std::size_t>(h - 1);
      for (std::size_t f = 0; f < DecidedFrameCount; ++f, ++row) {
        point.Put(row);
        harmonic.Put(row, HarmonicOf(h));
        frameNumber.Put(row, FirstDecidedFrame + static_cast<std::int64_t>(f));
        counts.Put(row, {table.decided[c][f], table.errors[c][f], table.unplaced[c][f]});
      }
    }
  }
  py::dict frame;
  point.AddTo(frame);
  frame["harmonic"] = harmonic.Array();
  frame["frame"] = frameNumber.Array();
  counts.AddTo(frame);
  AddModelTo(frame, result, rows);
  return frame;
}

py::dict FrameColumns(const StudyOutcome& s, const std::string& per, bool reference) {
  if (per == "point") {
    return PointFrame(s.run.result, reference);
  }
  if (per == "frame") {
    return LongFrame(s.run.result, reference);
  }
  if (per == "step") {
    return StepFrame(s.run.result, reference);
  }
  throw py::value_error("per must be 'frame', 'point' or 'step', not " +
                        std::string(py::repr(py::str(per))));
}

std::string PartName(std::size_t index, py::handle part) {
  if (PyObject_HasAttrString(part.ptr(), "__fspath__")) {
    return py::str(py::module_::import("os").attr("fsdecode")(part));
  }
  return "part " + std::to_string(index + 1);
}

// A part's text: bytes or str as they are, a path's file read.
std::string PartText(py::handle part) {
  if (PyBytes_Check(part.ptr()) || PyByteArray_Check(part.ptr()) ||
      PyMemoryView_Check(part.ptr())) {
    return py::bytes(py::reinterpret_borrow<py::object>(part));
  }
  if (PyUnicode_Check(part.ptr())) {
    return part.cast<std::string>();
  }
  if (PyObject_HasAttrString(part.ptr(), "__fspath__")) {
    const py::object file = py::module_::import("builtins").attr("open")(part, "rb");
    const py::object text = file.attr("read")();
    file.attr("close")();
    return text.cast<std::string>();
  }
  throw py::type_error(
      "a part must be the bytes or str of a shard's JSON, or a path to its "
      "file, not " +
      TypeName(part));
}

StudyOutcome Merge(py::handle parts) {
  std::vector<ShardFile> files;
  for (const py::handle part : py::iter(parts)) {
    files.push_back({PartName(files.size(), part), PartText(part)});
  }
  if (files.empty()) {
    throw py::value_error("no parts to merge");
  }
  auto merged = MergeShards(files, VELDRAN_VERSION);
  if (auto* refusal = std::get_if<std::string>(&merged)) {
    throw py::value_error("merge refused: " + *refusal);
  }
  StudyOutcome outcome;
  outcome.run.result = std::get<StudyResult>(std::move(merged));
  outcome.threads = 0;
  outcome.merged = true;
  return outcome;
}

}  // namespace

std::uint64_t RunsCounted(const StudyResult& result) {
  std::uint64_t runs = 0;
  for (const PointResult& point : result.points) {
    runs += point.tally.Runs();
  }
  return runs;
}

void AddStudyResults(py::module_& m) {
  py::class_<StudyOutcome>(m, "_Study")
      .def(
          "to_json",
          [](const StudyOutcome& s, bool reference) {
            return ResultJson(s.run.result, VELDRAN_VERSION, ResultColumns{reference});
          },
          py::arg("reference"))
      .def(
          "to_csv",
          [](const StudyOutcome& s, bool reference) {
            return ResultCsv(s.run.result, ResultColumns{reference});
          },
          py::arg("reference"))
      .def("to_csv_long", [](const StudyOutcome& s) { return ResultCsvLong(s.run.result); })
      .def(
          "to_part",
          [](const StudyOutcome& s) { return py::bytes(ShardJson(s.run.result, VELDRAN_VERSION)); })
      .def("columns", &FrameColumns, py::arg("per"), py::arg("reference"))
      .def_property_readonly_static("states", [](py::handle) { return StateNames(); })
      .def_property_readonly_static(
          "noise_names",
          [](py::handle) {
            return ModelNames<NoiseModel>(
                {NoiseModel::Spec, NoiseModel::Centred, NoiseModel::Gaussian});
          })
      .def_property_readonly_static(
          "detector_names",
          [](py::handle) {
            return ModelNames<DetectorModel>(
                {DetectorModel::Spec, DetectorModel::ExactSectors, DetectorModel::Ideal});
          })
      .def_property_readonly_static("step_names",
                                    [](py::handle) {
                                      std::vector<std::string> names;
                                      for (const ChainStep& step : ModelChain) {
                                        names.emplace_back(step.name);
                                      }
                                      return names;
                                    })
      .def_property_readonly("noise",
                             [](const StudyOutcome& s) {
                               return std::string(NameOf(s.run.result.study.variant.noise));
                             })
      .def_property_readonly("detector",
                             [](const StudyOutcome& s) {
                               return std::string(NameOf(s.run.result.study.variant.detector));
                             })
      .def_property_readonly("explain",
                             [](const StudyOutcome& s) { return s.run.result.study.explain; })
      .def_property_readonly("seconds",
                             [](const StudyOutcome& s) -> py::object {
                               return s.merged ? py::object(py::none()) : py::float_(s.run.seconds);
                             })
      .def_property_readonly("point_seconds",
                             [](const StudyOutcome& s) { return s.run.pointSeconds; })
      .def_property_readonly("runs",
                             [](const StudyOutcome& s) { return RunsCounted(s.run.result); })
      .def_property_readonly("threads",
                             [](const StudyOutcome& s) -> py::object {
                               return s.merged ? py::object(py::none()) : py::int_(s.threads);
                             })
      .def_property_readonly("point_count",
                             [](const StudyOutcome& s) { return s.run.result.points.size(); })
      .def_property_readonly("partial",
                             [](const StudyOutcome& s) { return s.run.result.Partial(); })
      .def_property_readonly("seed", [](const StudyOutcome& s) { return s.run.result.study.seed; })
      .def_property_readonly("most_runs",
                             [](const StudyOutcome& s) { return s.run.result.study.runs; })
      .def_property_readonly("base", [](const StudyOutcome& s) { return s.run.result.study.base; })
      .def_property_readonly("swept", [](const StudyOutcome& s) {
        std::vector<std::string> names;
        for (const Sweep& sweep : s.run.result.study.sweeps) {
          names.emplace_back(sweep.rule->name);
        }
        return names;
      });
  m.def(
      "_merge", [](py::handle parts) { return Named("merge", [&] { return Merge(parts); }); },
      py::arg("parts"));
}

}  // namespace veldran::python
