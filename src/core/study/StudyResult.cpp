/*
 * Makes the uncounted result that counting starts from, and sums a point's table of decisions for
 * the figures reported on it. The table is indexed by carrier, then by decided frame; the whole of
 * it, one carrier's row or one frame's column is summed cell by cell through AddCell, so the rows
 * together, or the columns together, give the same totals as the whole. The cluster counts pair
 * such a total with the tally's runs and the error squares of the same part. Nothing here changes
 * a tally.
 */
#include "study/StudyResult.h"

#include <algorithm>

#include "statistics/EsN0Figures.h"

namespace veldran {

bool StudyResult::Partial() const {
  return std::any_of(points.begin(), points.end(),
                     [](const PointResult& point) { return !point.tally.Finished(); });
}

StudyResult UncountedResult(const Study& study, Shard shard) {
  StudyResult result;
  result.study = study;
  result.shard = shard;
  for (std::size_t p = 0; p < study.PointCount(); ++p) {
    // Points go in by grid index, so points[p] belongs to PointSettings(p), the same p by which
    // the scheduler keeps its slots.
    result.points.push_back({study.PointSettings(p), PointTally(study, shard, !shard.Whole())});
  }
  return result;
}

std::optional<double> DecisionTotals::Rate() const {
  if (decided == 0) {
    return std::nullopt;
  }
  return static_cast<double>(errors) / static_cast<double>(decided);
}

std::optional<double> DecisionTotals::RateWithUnplaced() const {
  if (decided + unplaced == 0) {
    return std::nullopt;
  }
  // With 100 decided, 3 errors and 20 unplaced this gives 23 / 120, about 0.19, where Rate gives
  // 0.03.
  return static_cast<double>(errors + unplaced) / static_cast<double>(decided + unplaced);
}

std::set<int> ShortWindowStarts(const StudyResult& result) {
  std::set<int> starts;
  for (const PointResult& point : result.points) {
    if (!EsN0MappingHolds(point.settings.WindowStart)) {
      starts.insert(point.settings.WindowStart);
    }
  }
  return starts;
}

ClusterCounts ClusterCountsOf(const PointTally& tally) {
  const DecisionTotals totals = TotalsOf(tally.Counts());
  return {tally.Runs(), totals.decided, totals.errors, tally.ErrorSquares()};
}

// Carriers count from 1, so carrier 1 is index 0; an h of 0 would turn into a huge index, and the
// caller must keep h within the table.
ClusterCounts CarrierClusterCounts(const PointTally& tally, std::int16_t h) {
  const DecisionTotals totals = CarrierTotals(tally.Counts(), h);
  return {tally.Runs(), totals.decided, totals.errors,
          tally.PartSquares().carrier[static_cast<std::size_t>(h - 1)]};
}

ClusterCounts FrameClusterCounts(const PointTally& tally, std::int16_t f) {
  const DecisionTotals totals = FrameTotals(tally.Counts(), f);
  return {tally.Runs(), totals.decided, totals.errors,
          tally.PartSquares().frame[static_cast<std::size_t>(f - FirstDecidedFrame)]};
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
  // A value without a case of its own reads as "all runs", so a new state needs a case here.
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
