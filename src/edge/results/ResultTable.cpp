#include "results/ResultTable.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "results/ShortestDecimal.h"
#include "statistics/DesignEffect.h"

namespace veldran {

namespace {

std::string Padded(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// A column right-aligned to its width and never run into the one before:
// a text as wide as the column or wider keeps one blank ahead of it.
std::string Column(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 1, ' ') + text;
}

std::size_t Digits(std::uint64_t value) {
  return std::to_string(value).size();
}

std::size_t SettingWidth(const Sweep& sweep) {
  return std::max<std::size_t>(sweep.rule->name.size(), 3);
}

std::string Scientific(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3e", value);
  return text;
}

}  // namespace

ResultTable::ResultTable(const Study& study)
    : study_(study),
      // The rows are printed as the points finish, so the widths come from
      // what a point can count at most: its runs, 36 decisions a run.
      runsWidth_(std::max<std::size_t>(11, Digits(study.runs) + 1)),
      decidedWidth_(std::max<std::size_t>(12, Digits(study.runs * 36) + 1)),
      errorsWidth_(std::max<std::size_t>(10, Digits(study.runs * 36) + 1)),
      unplacedWidth_(std::max<std::size_t>(9, Digits(study.runs * 36) + 1)) {}

std::string ResultTable::Header() const {
  std::string line;
  for (const Sweep& sweep : study_.sweeps) {
    line += Padded(std::string(sweep.rule->name), SettingWidth(sweep)) + " ";
  }
  return line + Padded("Es/N0", 6) + Column("runs", runsWidth_) + Column("decided", decidedWidth_) +
         Column("errors", errorsWidth_) + Column("unplaced", unplacedWidth_) + Column("rate", 11) +
         "  95% interval           " + Column("deff", 6) + Column("w/unplaced", 11) +
         Column("runs/s", 9);
}

namespace {

std::string OrDash(const std::optional<double>& value, std::string (*format)(double)) {
  return value ? format(*value) : "-";
}

std::string Fixed2(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

std::string ResultTable::Row(const PointResult& point, std::optional<double> runsPerSecond) const {
  std::string line;
  for (const Sweep& sweep : study_.sweeps) {
    line += Padded(std::to_string(point.settings.*(sweep.rule->field)), SettingWidth(sweep)) + " ";
  }
  const DecisionTotals totals = TotalsOf(point.tally.Counts());
  const ProportionInterval interval = totals.Interval();
  line += Column(PointEsN0Text(point).value_or("inf"), 6);
  line += Column(std::to_string(point.tally.Runs()), runsWidth_);
  line += Column(std::to_string(totals.decided), decidedWidth_);
  line += Column(std::to_string(totals.errors), errorsWidth_);
  line += Column(std::to_string(totals.unplaced), unplacedWidth_);
  line += Column(OrDash(totals.Rate(), Scientific), 11);
  line += "  [" + Scientific(interval.low) + ", " + Scientific(interval.high) + "]";
  line += Column(OrDash(DesignEffect(ClusterCountsOf(point.tally)), Fixed2), 6);
  line += Column(OrDash(totals.RateWithUnplaced(), Scientific), 11);
  std::string speed = "-";
  if (runsPerSecond) {
    speed = std::to_string(static_cast<std::uint64_t>(*runsPerSecond));
  }
  line += Column(speed, 9);
  if (point.tally.State() != PointState::AllRuns) {
    line += "  " + std::string(StateName(point.tally.State()));
  }
  return line;
}

namespace {

std::string OptionalShortest(const std::optional<double>& value) {
  return value ? ShortestDecimal(*value) : "";
}

void AppendSettingsHeader(std::string& csv) {
  for (const SettingRule& rule : SettingRules) {
    csv.append(rule.name).append(",");
  }
}

void AppendSettings(std::string& csv, const Settings& settings) {
  for (const SettingRule& rule : SettingRules) {
    csv.append(std::to_string(settings.*(rule.field))).append(",");
  }
}

void AppendInterval(std::string& csv, const ProportionInterval& interval) {
  csv.append(",")
      .append(ShortestDecimal(interval.low))
      .append(",")
      .append(ShortestDecimal(interval.high));
}

}  // namespace

std::string ResultCsv(const StudyResult& result, const ResultColumns& columns) {
  std::string csv;
  AppendSettingsHeader(csv);
  csv += "esn0_db_full_window,";
  if (columns.reference) {
    csv += "reference,";
  }
  csv +=
      "state,runs,decided,errors,unplaced,rate,low,high,rate_with_unplaced,design_effect,"
      "cluster_low,cluster_high";
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    csv += ",rate_k" + std::to_string(HarmonicOf(h));
  }
  csv += "\n";
  for (const PointResult& point : result.points) {
    AppendSettings(csv, point.settings);
    csv.append(PointEsN0Text(point).value_or("")).append(",");
    if (columns.reference) {
      csv.append(PointReferenceText(point)).append(",");
    }
    const DecisionCounts& counts = point.tally.Counts();
    const DecisionTotals totals = TotalsOf(counts);
    const ClusterCounts clusters = ClusterCountsOf(point.tally);
    csv.append(StateName(point.tally.State())).append(",");
    csv.append(std::to_string(point.tally.Runs())).append(",");
    csv.append(std::to_string(totals.decided)).append(",");
    csv.append(std::to_string(totals.errors)).append(",");
    csv.append(std::to_string(totals.unplaced)).append(",");
    csv.append(OptionalShortest(totals.Rate()));
    AppendInterval(csv, totals.Interval());
    csv.append(",").append(OptionalShortest(totals.RateWithUnplaced()));
    csv.append(",").append(OptionalShortest(DesignEffect(clusters)));
    AppendInterval(csv, ClusterInterval(clusters));
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      const auto rate = CarrierTotals(counts, h).Rate();
      csv += ",";
      csv += Transmits(point.settings, h) && rate ? ShortestDecimal(*rate) : "";
    }
    csv += "\n";
  }
  return csv;
}

std::optional<std::string> EsN0TableNote(const StudyResult& result) {
  const std::set<int> starts = ShortWindowStarts(result);
  if (starts.empty()) {
    return std::nullopt;
  }
  std::string listed;
  for (const int start : starts) {
    listed.append(listed.empty() ? "" : ", ").append(std::to_string(start));
  }
  return "Es/N0 is that of a full window (WindowStart 1 to 29), not of WindowStart " + listed;
}

std::string ResultCsvLong(const StudyResult& result) {
  std::string csv;
  AppendSettingsHeader(csv);
  csv += "state,harmonic,frame,decided,errors,unplaced,rate,low,high\n";
  for (const PointResult& point : result.points) {
    const DecisionCounts& counts = point.tally.Counts();
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      if (!Transmits(point.settings, h)) {
        continue;
      }
      const auto c = static_cast<std::size_t>(h - 1);
      for (std::size_t f = 0; f < DecidedFrameCount; ++f) {
        const DecisionTotals cell{counts.decided[c][f], counts.errors[c][f], counts.unplaced[c][f]};
        AppendSettings(csv, point.settings);
        csv.append(StateName(point.tally.State())).append(",");
        csv.append(std::to_string(HarmonicOf(h))).append(",");
        csv.append(std::to_string(FirstDecidedFrame + static_cast<int>(f))).append(",");
        csv.append(std::to_string(cell.decided)).append(",");
        csv.append(std::to_string(cell.errors)).append(",");
        csv.append(std::to_string(cell.unplaced)).append(",");
        csv.append(OptionalShortest(cell.Rate()));
        AppendInterval(csv, cell.Interval());
        csv += "\n";
      }
    }
  }
  return csv;
}

}  // namespace veldran
