#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "statistics/DecisionCounts.h"
#include "statistics/DesignEffect.h"
#include "statistics/Wilson.h"
#include "study/PointTally.h"
#include "study/Study.h"

namespace veldran {

// One point of the grid and what was counted there.
struct PointResult {
  Settings settings;
  PointTally tally;
};

// A study's counts: of the whole grid, or of one shard's share of it.
struct StudyResult {
  Study study;
  Shard shard;
  std::vector<PointResult> points;

  // Some point was stopped before its end: the result is partial.
  bool Partial() const;
};

// A study's result before anything is counted: every point of its grid, not
// run, over the shard's share (keeping every block for a part).
StudyResult UncountedResult(const Study& study, Shard shard);

// Decisions, error marks and decisions without a plane point, over any part
// of a point's table; the rate is that of the decided ones.
struct DecisionTotals {
  std::uint64_t decided = 0;
  std::uint64_t errors = 0;
  std::uint64_t unplaced = 0;

  // errors / decided; none when nothing was decided.
  std::optional<double> Rate() const;
  // The rate had every unplaced decision been an error: (errors +
  // unplaced) / (decided + unplaced); none when there was no decision.
  std::optional<double> RateWithUnplaced() const;
  ProportionInterval Interval() const { return WilsonInterval(errors, decided); }
};

// The WindowStart values of the points whose window is not full (0, 30 to
// 35): there Es/N0 stands for a full window's, not the window's own.
std::set<int> ShortWindowStarts(const StudyResult& result);

// A point's runs as clusters of decisions, for its design effect; and the
// same of one carrier's decisions (over its frames) and of one frame's
// (over its carriers).
ClusterCounts ClusterCountsOf(const PointTally& tally);
ClusterCounts CarrierClusterCounts(const PointTally& tally, std::int16_t h);
ClusterCounts FrameClusterCounts(const PointTally& tally, std::int16_t f);

DecisionTotals TotalsOf(const DecisionCounts& counts);
DecisionTotals CarrierTotals(const DecisionCounts& counts, std::int16_t h);
DecisionTotals FrameTotals(const DecisionCounts& counts, std::int16_t f);

// The point's state as written in the table and the files.
std::string_view StateName(PointState state);

}  // namespace veldran
