#include "plot/ResultPlots.h"

#include <algorithm>

#include "statistics/DpskErrorRate.h"
#include "statistics/EsN0.h"

namespace veldran {

namespace {

constexpr std::size_t MostCarrierCurves = 12;

const char* const RateLabel = "symbol error rate (bars: 95 % Wilson interval)";

std::string SettingText(const SettingRule& rule, const Settings& settings) {
  return std::string(rule.name) + " " + std::to_string(settings.*(rule.field));
}

// The swept settings of a point from the given sweep on, "PskOrder 4,
// WindowStart 10"; empty without sweeps.
std::string SweptText(const Study& study, const Settings& settings, std::size_t firstSweep) {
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
  return text + ", seed " + std::to_string(study.seed);
}

std::optional<PlotPoint> PointOf(double x, const DecisionTotals& totals) {
  if (totals.decided == 0) {
    return std::nullopt;
  }
  const ProportionInterval interval = totals.Interval();
  return PlotPoint{x, *totals.Rate(), interval.low, interval.high, totals.errors == 0};
}

ReferenceCurve ReferenceOf(const Study& study, const Settings& curveSettings) {
  const std::vector<std::int16_t>& levels = study.sweeps.front().values;
  const auto [lowest, highest] = std::minmax_element(levels.begin(), levels.end());
  ReferenceCurve reference;
  const int m = curveSettings.PskOrder;
  reference.title = std::to_string(m) + "-DPSK in Gaussian noise at the same Es/N0 (reference)";
  for (int level = std::max<int>(*lowest, 1); level <= *highest; ++level) {
    reference.points.emplace_back(level, DpskSymbolErrorRate(m, ModelEsN0(level)));
  }
  return reference;
}

}  // namespace

std::optional<std::string> RatePlotRefusal(const Study& study, bool withReference) {
  if (study.sweeps.empty()) {
    return std::string("--plot draws the rate against the first swept setting: give a --sweep");
  }
  if (withReference && study.sweeps.front().rule->name != "NoiseLevel") {
    return std::string("--reference needs NoiseLevel as the first --sweep");
  }
  return std::nullopt;
}

std::optional<std::string> CarrierPlotRefusal(const Study& study) {
  if (study.PointCount() > MostCarrierCurves) {
    return "--plot-carriers draws one curve a point, at most " + std::to_string(MostCarrierCurves) +
           "; this sweep has " + std::to_string(study.PointCount()) + " points";
  }
  return std::nullopt;
}

Plot RatePlot(const StudyResult& result, bool withReference) {
  const Study& study = result.study;
  const Sweep& first = study.sweeps.front();
  Plot plot;
  plot.title = FixedText(study);
  plot.xLabel = std::string(first.rule->name);
  plot.yLabel = RateLabel;
  // The first sweep varies fastest: each run of its values is one curve.
  const std::size_t curveLength = first.values.size();
  for (std::size_t start = 0; start < result.points.size(); start += curveLength) {
    const Settings& curveSettings = result.points[start].settings;
    PlotCurve curve;
    curve.title = SweptText(study, curveSettings, 1);
    if (curve.title.empty()) {
      curve.title = "measured";
    }
    for (std::size_t p = start; p < start + curveLength; ++p) {
      const PointResult& point = result.points[p];
      const double x = point.settings.*(first.rule->field);
      if (auto drawn = PointOf(x, TotalsOf(point.tally.Counts()))) {
        curve.points.push_back(*drawn);
      }
    }
    plot.curves.push_back(std::move(curve));
    if (withReference) {
      plot.references.push_back(ReferenceOf(study, curveSettings));
    }
  }
  return plot;
}

Plot CarrierPlot(const StudyResult& result) {
  const Study& study = result.study;
  Plot plot;
  plot.title = FixedText(study);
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
      if (!Transmits(point.settings, h)) {
        continue;
      }
      if (auto drawn = PointOf(HarmonicOf(h), CarrierTotals(point.tally.Counts(), h))) {
        curve.points.push_back(*drawn);
      }
    }
    plot.curves.push_back(std::move(curve));
  }
  return plot;
}

}  // namespace veldran
