#include "results/ResultTable.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace veldran {

namespace {

std::string Padded(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::size_t SettingWidth(const Sweep& sweep) {
  return std::max<std::size_t>(sweep.rule->name.size(), 3);
}

std::string Scientific(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3e", value);
  return text;
}

std::string Shortest(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace

std::string ResultTable::Header() const {
  std::string line;
  for (const Sweep& sweep : study_.sweeps) {
    line += Padded(std::string(sweep.rule->name), SettingWidth(sweep)) + " ";
  }
  return line + Padded("runs", 10) + Padded("decided", 12) + Padded("errors", 10) +
         Padded("unplaced", 9) + Padded("rate", 11) + "  95% interval           " +
         Padded("runs/s", 9);
}

std::string ResultTable::Row(const PointResult& point, std::optional<double> seconds) const {
  std::string line;
  for (const Sweep& sweep : study_.sweeps) {
    line += Padded(std::to_string(point.settings.*(sweep.rule->field)), SettingWidth(sweep)) + " ";
  }
  const DecisionTotals totals = TotalsOf(point.tally.Counts());
  const ProportionInterval interval = totals.Interval();
  const std::optional<double> rate = totals.Rate();
  line += Padded(std::to_string(point.tally.Runs()), 10) +
          Padded(std::to_string(totals.decided), 12) + Padded(std::to_string(totals.errors), 10) +
          Padded(std::to_string(totals.unplaced), 9) + Padded(rate ? Scientific(*rate) : "-", 11) +
          "  [" + Scientific(interval.low) + ", " + Scientific(interval.high) + "]";
  std::string speed = "-";
  if (seconds && *seconds > 0) {
    speed = std::to_string(static_cast<std::uint64_t>(point.tally.Runs() / *seconds));
  }
  line += Padded(speed, 9);
  if (point.tally.State() != PointState::AllRuns) {
    line += "  " + std::string(StateName(point.tally.State()));
  }
  return line;
}

std::string ResultCsv(const StudyResult& result) {
  std::string csv;
  for (const SettingRule& rule : SettingRules) {
    csv += std::string(rule.name) + ",";
  }
  csv += "state,runs,decided,errors,unplaced,rate,low,high";
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    csv += ",rate_k" + std::to_string(HarmonicOf(h));
  }
  csv += "\n";
  for (const PointResult& point : result.points) {
    for (const SettingRule& rule : SettingRules) {
      csv += std::to_string(point.settings.*(rule.field)) + ",";
    }
    const DecisionCounts& counts = point.tally.Counts();
    const DecisionTotals totals = TotalsOf(counts);
    const ProportionInterval interval = totals.Interval();
    csv += std::string(StateName(point.tally.State())) + "," + std::to_string(point.tally.Runs()) +
           "," + std::to_string(totals.decided) + "," + std::to_string(totals.errors) + "," +
           std::to_string(totals.unplaced) + "," + (totals.Rate() ? Shortest(*totals.Rate()) : "") +
           "," + Shortest(interval.low) + "," + Shortest(interval.high);
    for (std::int16_t h = 1; h <= CarrierCount; ++h) {
      const auto rate = CarrierTotals(counts, h).Rate();
      csv += ",";
      csv += Transmits(point.settings, h) && rate ? Shortest(*rate) : "";
    }
    csv += "\n";
  }
  return csv;
}

}  // namespace veldran
