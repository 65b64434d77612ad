#pragma once

#include <cstdint>
#include <span>

#include "lanes/LaneWidth.h"
#include "run/RunTables.h"
#include "settings/Settings.h"
#include "statistics/DecisionCounts.h"

namespace veldran {

// The runs of one settings point, counted without a picture. Built once per
// point and then only read, so any number of threads may count with it at
// the same time.
class PointRun {
 public:
  // The runs go `width` at a time through the lanes (the scalar width runs
  // them one by one); the width must be one the processor runs. The counts
  // are the same for every width.
  explicit PointRun(const Settings& settings, LaneWidth width = WidestLanes());
  // The same on tables whose shared parts come from a cache that many
  // points share.
  PointRun(const Settings& settings, RunTableCache& shared, LaneWidth width = WidestLanes());

  // One whole run with the generator seeded with `seed`: the same
  // operations, in the same order, with the same draws as the run the
  // programs show. Its decisions are added to `counts`.
  void Count(std::uint64_t seed, DecisionCounts& counts) const;

  // The runs of `seeds`, in order, as Count counts each; marks[i] is how
  // many error marks run i had.
  void CountRuns(std::span<const std::uint64_t> seeds, DecisionCounts& counts,
                 std::span<std::uint8_t> marks) const;

  LaneWidth Width() const { return width_; }

 private:
  PointRun(RunTables tables, LaneWidth width);

  RunTables tables_;
  LaneWidth width_;
};

}  // namespace veldran
