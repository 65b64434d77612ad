#include "study/StudyResult.h"

#include <algorithm>

namespace veldran {

bool StudyResult::Partial() const {
  return std::any_of(points.begin(), points.end(),
                     [](const PointResult& point) { return !point.tally.Finished(); });
}

std::optional<double> DecisionTotals::Rate() const {
  if (decided == 0) {
    return std::nullopt;
  }
  return static_cast<double>(errors) / static_cast<double>(decided);
}

namespace {

void AddCell(DecisionTotals& totals, const DecisionCounts& counts, std::size_t c, std::size_t f) {
  totals.decided += counts.decided[c][f];
  totals.errors += counts.errors[c][f];
  totals.unplaced += counts.unplaced[c][f];
}

}  // namespace

DecisionTotals TotalsOf(const DecisionCounts& counts) {
  DecisionTotals totals;
  for (std::size_t c = 0; c < counts.decided.size(); ++c) {
    for (std::size_t f = 0; f < counts.decided[c].size(); ++f) {
      AddCell(totals, counts, c, f);
    }
  }
  return totals;
}

DecisionTotals CarrierTotals(const DecisionCounts& counts, std::int16_t h) {
  DecisionTotals totals;
  const auto c = static_cast<std::size_t>(h - 1);
  for (std::size_t f = 0; f < counts.decided[c].size(); ++f) {
    AddCell(totals, counts, c, f);
  }
  return totals;
}

DecisionTotals FrameTotals(const DecisionCounts& counts, std::int16_t frame) {
  DecisionTotals totals;
  const auto f = static_cast<std::size_t>(frame - FirstDecidedFrame);
  for (std::size_t c = 0; c < counts.decided.size(); ++c) {
    AddCell(totals, counts, c, f);
  }
  return totals;
}

std::string_view StateName(PointState state) {
  switch (state) {
    case PointState::NotRun:
      return "not run";
    case PointState::Interrupted:
      return "interrupted";
    case PointState::MinErrorsReached:
      return "min-errors reached";
    case PointState::AllRuns:
    default:
      return "all runs";
  }
}

}  // namespace veldran
