#include "plot/ResultPlots.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "statistics/DpskErrorRate.h"
#include "statistics/EbN0.h"
#include "statistics/EsN0.h"
#include "statistics/EsN0Figures.h"
#include "study/ChainFigures.h"

namespace veldran {

namespace {

constexpr std::size_t MostCarrierCurves = 12;

const char* const RateLabel = "symbol error rate (bars: 95 % interval, runs as clusters)";
const char* const FactorLabel =
    "each step's rate over the step before's (bars: 95 % paired interval)";
const char* const EsN0Label = "Es/N0 in dB (of a full window: WindowStart 1 to 29)";
const char* const EbN0Label = "Eb/N0 in dB (of a full window: WindowStart 1 to 29)";

// The rule's field is a pointer to a member, so one rule reads its setting from whichever Settings
// object is given.
std::string SettingText(const SettingRule& rule, const Settings& settings) {
  return std::string(rule.name) + " " + std::to_string(settings.*(rule.field));
}

// The swept settings of a point from the given sweep on, "PskOrder 4,
// WindowStart 10"; empty without sweeps.
std::string SweptText(const Study& study, const Settings& settings, std::size_t firstSweep) {
  // RatePlot starts at 1, because the first sweep is its x axis, and CarrierPlot at 0. With one
  // sweep and a start of 1 the loop does not run and the text is empty.
  std::string text;
  for (std::size_t s = firstSweep; s < study.sweeps.size(); ++s) {
    text += (text.empty() ? "" : ", ") + SettingText(*study.sweeps[s].rule, settings);
  }
  return text;
}

// The settings no sweep changes and the seed: the title, short enough to fit
// above the plot (the axes say what is drawn).
std::string FixedText(const Study& study) {
  std::string text;
  for (const SettingRule& rule : SettingRules) {
    const bool swept = std::any_of(study.sweeps.begin(), study.sweeps.end(),
                                   [&rule](const Sweep& sweep) { return sweep.rule == &rule; });
    if (!swept) {
      text += std::string(text.empty() ? "" : " ") + std::string(rule.name) + "=" +
              std::to_string(study.base.*(rule.field));
    }
  }
  text += ", seed " + std::to_string(study.seed);
  const std::string model = VariantText(study.variant);
  return model.empty() ? text : text + ", " + model;
}

bool IsUnfinished(const PointResult& point) {
  return !point.tally.Finished();
}

// A point as drawn with the interval of its runs as clusters; one with
// nothing decided has no rate and no bound, so it is not drawn but still
// ends its curve's line.
PlotPoint PointOf(double x, const ClusterCounts& clusters, bool unfinished) {
  if (clusters.decided == 0) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    return PlotPoint{x, none, none, none, false, unfinished};
  }
  const ProportionInterval interval = ClusterInterval(clusters);
  const double rate = static_cast<double>(clusters.errors) / static_cast<double>(clusters.decided);
  return PlotPoint{x, rate, interval.low, interval.high, clusters.errors == 0, unfinished};
}

// The x of a noise level on the axis in dB: Es/N0, or Eb/N0 of M phases.
double DecibelsAt(int level, int pskOrder, RateAxis axis) {
  const double esN0 = EsN0Decibels(level);
  return axis == RateAxis::EbN0 ? EbN0Decibels(esN0, pskOrder) : esN0;
}

// The emptiness test comes first, as front() of an empty vector is undefined.
bool NoiseLevelFirst(const Study& study) {
  return !study.sweeps.empty() && study.sweeps.front().rule->name == "NoiseLevel";
}

ReferenceCurve ReferenceOf(const Study& study, const Settings& curveSettings, RateAxis axis) {
  const std::vector<std::int16_t>& levels = study.sweeps.front().values;
  const auto [lowest, highest] = std::minmax_element(levels.begin(), levels.end());
  ReferenceCurve reference;
  const int m = curveSettings.PskOrder;
  reference.title = std::to_string(m) + "-DPSK reference, same Es/N0";
  for (int level = std::max<int>(*lowest, 1); level <= *highest; ++level) {
    const double x = axis == RateAxis::Setting ? level : DecibelsAt(level, m, axis);
    reference.points.emplace_back(x, DpskSymbolErrorRate(m, ModelEsN0(level)));
  }
  return reference;
}

// The noise level at which Es/N0 is the given figure in dB.
double NoiseLevelAt(double decibels) {
  // Relies on Es/N0 falling with the square of the level. For a figure 20 dB below that of level 1
  // the quotient is 100, and the level is 10.
  return std::sqrt(ModelEsN0(1) / std::pow(10.0, decibels / 10.0));
}

// Es/N0 tics on top of a noise-level axis: whole multiples of 1, 2, 5 or
// 10 dB, at most ten over the levels swept, and none crowding the one
// before (the scale is far from linear near no noise).
std::vector<AxisTic> EsN0Tics(const std::vector<std::int16_t>& levels) {
  const auto [lowest, highest] = std::minmax_element(levels.begin(), levels.end());
  // The levels must not be empty, since the iterators are dereferenced. A highest level of 0 has
  // no finite Es/N0 to mark.
  if (*highest == 0) {
    return {};
  }
  // The two scales run opposite ways: the highest noise level gives the lowest Es/N0.
  const double low = EsN0Decibels(*highest);
  const double high = EsN0Decibels(std::max<int>(*lowest, 1));
  double step = 10.0;
  // The first candidate that fits wins. A span of 14 dB would take 14 steps of 1 dB, so it gets 2
  // dB and 7 steps; a span above 50 dB keeps the initial 10.
  for (const double candidate : {1.0, 2.0, 5.0}) {
    if ((high - low) / candidate <= 10.0) {
      step = candidate;
      break;
    }
  }
  // A twentieth of the swept range, so levels 0 to 100 keep tics at least 5 apart. The floor of 1
  // keeps the distance above zero when a single level is swept.
  const double closest = 0.05 * std::max(1.0, static_cast<double>(*highest - *lowest));
  std::vector<AxisTic> tics;
  // Starts at the first multiple of the step not below low: 3.2 dB with a step of 2 starts at 4.
  for (double decibels = std::ceil(low / step) * step; decibels <= high; decibels += step) {
    const double level = NoiseLevelAt(decibels);
    // The level falls as the decibels rise, so the difference is positive. It is taken from the
    // last tic kept, so skipped ones do not shift the measure.
    if (!tics.empty() && tics.back().x - level < closest) {
      continue;
    }
    char label[16];
    std::snprintf(label, sizeof label, "%.0f", decibels);
    tics.push_back({level, label});
  }
  return tics;
}

// The set gives the values in ascending order and without duplicates.
std::string Listed(const std::set<int>& values) {
  std::string text;
  for (const int value : values) {
    text += (text.empty() ? "" : ", ") + std::to_string(value);
  }
  return text;
}

// The WindowStart values of the points whose window is not full, when the
// plot relates them to an Es/N0.
std::set<int> ShortWindows(const StudyResult& result, const RatePlotChoice& choice) {
  return choice.reference || choice.InDecibels() ? ShortWindowStarts(result) : std::set<int>{};
}

}  // namespace

std::optional<std::string> RatePlotRefusal(const Study& study, const RatePlotChoice& choice) {
  if (study.sweeps.empty()) {
    return std::string("--plot draws the rate against the first swept setting: give a --sweep");
  }
  if (choice.reference && !NoiseLevelFirst(study)) {
    return std::string("--reference needs NoiseLevel as the first --sweep");
  }
  if (choice.InDecibels() && !NoiseLevelFirst(study)) {
    return std::string("--x-axis ") + (choice.axis == RateAxis::EbN0 ? "ebn0" : "esn0") +
           " needs NoiseLevel as the first --sweep";
  }
  return std::nullopt;
}

std::optional<std::string> CarrierPlotRefusal(const Study& study) {
  // Exactly 12 points are still accepted; CarrierPlot makes one curve of each.
  if (study.PointCount() > MostCarrierCurves) {
    return "--plot-carriers draws one curve a point, at most " + std::to_string(MostCarrierCurves) +
           "; this sweep has " + std::to_string(study.PointCount()) + " points";
  }
  return std::nullopt;
}

std::optional<std::string> EsN0Warning(const StudyResult& result, const RatePlotChoice& choice) {
  const std::set<int> notFull = ShortWindows(result, choice);
  if (notFull.empty()) {
    return std::nullopt;
  }
  // With 30 alone in the set this reads "WindowStart 30 is not", with more values "are not". The
  // reference decides the ending even when the Es/N0 axis is chosen too.
  return "Es/N0 is that of a full window (WindowStart 1 to 29); WindowStart " + Listed(notFull) +
         (notFull.size() == 1 ? " is" : " are") + " not: " +
         (choice.reference ? "its reference is not at its Es/N0" : "its Es/N0 is not so");
}

namespace {

// A step's factor over the step before as drawn, with its paired interval;
// none where there is no factor (no error before) or it is 0 (none after),
// which a log scale cannot show.
PlotPoint FactorOf(double x, const std::optional<RateRatio>& ratio, bool unfinished) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  if (!ratio || !(ratio->ratio > 0.0)) {
    return PlotPoint{x, none, none, none, false, unfinished};
  }
  const double low = ratio->interval ? ratio->interval->low : ratio->ratio;
  const double high = ratio->interval ? ratio->interval->high : ratio->ratio;
  return PlotPoint{x, ratio->ratio, low, high, false, unfinished};
}

// The x of a point on the plot, none for a point without noise over Es/N0
// or Eb/N0.
std::optional<double> XOf(const PointResult& point, const Sweep& first,
                          const RatePlotChoice& choice) {
  const int setting = point.settings.*(first.rule->field);
  if (choice.InDecibels() && setting == 0) {
    return std::nullopt;
  }
  return choice.InDecibels() ? DecibelsAt(setting, point.settings.PskOrder, choice.axis)
                             : static_cast<double>(setting);
}

// The curves of one combination of the other swept settings: its measured
// rate, with its reference when asked for; or, of a study that explains its
// rates, each step's factor over the step before, a colour a step.
void AddCurves(Plot& plot, const StudyResult& result, const RatePlotChoice& choice,
               std::size_t start, std::size_t combination, bool& leftOutNoiseless) {
  const Study& study = result.study;
  const Sweep& first = study.sweeps.front();
  const Settings& curveSettings = result.points[start].settings;
  const std::string title = SweptText(study, curveSettings, 1);
  const std::size_t firstStep = study.explain ? 1 : 0;
  const std::size_t steps = study.explain ? ChainSteps : 1;
  for (std::size_t s = firstStep; s < steps; ++s) {
    PlotCurve curve;
    if (study.explain) {
      curve.title = (title.empty() ? "" : title + ": ") + std::string(ModelChain[s].name) + " / " +
                    std::string(ModelChain[s - 1].name);
    } else {
      curve.title = title.empty() ? "measured" : title;
    }
    plot.curveStyles.push_back(study.explain ? CurveStyle{s, combination}
                                             : CurveStyle{combination, combination});
    for (std::size_t p = start; p < start + first.values.size(); ++p) {
      const PointResult& point = result.points[p];
      const std::optional<double> x = XOf(point, first, choice);
      if (!x) {
        leftOutNoiseless = true;
        continue;
      }
      curve.points.push_back(
          study.explain ? FactorOf(*x, ChainFiguresOf(point.tally)[s].ratio, IsUnfinished(point))
                        : PointOf(*x, ClusterCountsOf(point.tally), IsUnfinished(point)));
    }
    plot.curves.push_back(std::move(curve));
  }
  if (choice.reference && !study.explain) {
    plot.references.push_back(ReferenceOf(study, curveSettings, choice.axis));
    plot.referenceColours.push_back(combination);  // its curve's
  }
}

}  // namespace

Plot RatePlot(const StudyResult& result, const RatePlotChoice& choice) {
  const Study& study = result.study;
  const Sweep& first = study.sweeps.front();
  Plot plot;
  plot.title = FixedText(study);
  plot.partial = result.Partial();
  plot.yLabel = study.explain ? FactorLabel : RateLabel;
  if (choice.InDecibels()) {
    plot.xLabel = choice.axis == RateAxis::EbN0 ? EbN0Label : EsN0Label;
  } else {
    plot.xLabel = std::string(first.rule->name);
    plot.integerX = true;
    if (NoiseLevelFirst(study)) {
      plot.x2Label = EsN0Label;
      plot.x2Tics = EsN0Tics(first.values);
    }
  }
  bool leftOutNoiseless = false;
  // The first sweep varies fastest: each run of its values is one
  // combination of the others.
  const std::size_t curveLength = first.values.size();
  for (std::size_t start = 0; start < result.points.size(); start += curveLength) {
    AddCurves(plot, result, choice, start, start / curveLength, leftOutNoiseless);
  }
  if (study.explain) {
    plot.notes.push_back(
        "the chain from the textbook to the modem's own model, on the same runs: 1 is no change");
  }
  if (leftOutNoiseless) {
    plot.notes.push_back("NoiseLevel 0 left out: no noise, Es/N0 infinite");
  }
  const std::set<int> notFull = ShortWindows(result, choice);
  if (!notFull.empty()) {
    plot.notes.push_back(choice.reference ? "reference at full-window Es/N0"
                                          : "Es/N0 is that of a full window");
    plot.notes.push_back("(not so at WindowStart " + Listed(notFull) + ")");
  }
  return plot;
}

Plot CarrierPlot(const StudyResult& result) {
  const Study& study = result.study;
  Plot plot;
  plot.title = FixedText(study);
  plot.partial = result.Partial();
  plot.xLabel = "harmonic of the carrier";
  plot.yLabel = RateLabel;
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    plot.xTics.push_back(HarmonicOf(h));
  }
  for (const PointResult& point : result.points) {
    PlotCurve curve;
    curve.title = SweptText(study, point.settings, 0);
    if (curve.title.empty()) {
      curve.title = "measured";
    }
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      if (Transmits(point.settings, h)) {
        curve.points.push_back(
            PointOf(HarmonicOf(h), CarrierClusterCounts(point.tally, h), IsUnfinished(point)));
      }
    }
    plot.curves.push_back(std::move(curve));
  }
  return plot;
}

}  // namespace veldran
