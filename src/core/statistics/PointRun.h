#pragma once

#include <cstdint>
#include <span>

#include "lanes/LaneWidth.h"
#include "run/ModelVariant.h"
#include "run/RunTables.h"
#include "settings/Settings.h"
#include "statistics/ChainCounts.h"
#include "statistics/DecisionCounts.h"

namespace veldran {

// What a study counts of each run: one model (the modem's own, or a
// variant), or the chain of five models from the textbook to the modem's
// own on the same runs, the modem's own the one whose decisions are counted
// by carrier and frame.
struct CountedModel {
  ModelVariant variant;
  bool chain = false;

  // The model whose decisions are counted by carrier and frame.
  ModelVariant CountedVariant() const { return chain ? ModelVariant{} : variant; }

  friend bool operator==(const CountedModel&, const CountedModel&) = default;
};

// What runs counted besides each run's marks: the decisions by carrier and
// frame, the squares of each run's marks by carrier and by frame, and the
// chain's sums (of a chain only).
struct RunsCounted {
  DecisionCounts counts;
  PartErrorSquares partSquares;
  ChainCounts chain;
};

// The runs of one settings point, counted without a picture. Built once per
// point and then only read, so any number of threads may count with it at
// the same time.
class PointRun {
 public:
  // The runs go `width` at a time through the lanes (the scalar width runs
  // them one by one); the width must be one the processor runs. The counts
  // are the same for every width.
  explicit PointRun(const Settings& settings, LaneWidth width = WidestLanes());
  PointRun(const Settings& settings, const CountedModel& model, LaneWidth width = WidestLanes());
  // The same on tables whose shared parts come from a cache that many
  // points share.
  PointRun(const Settings& settings, const CountedModel& model, RunTableCache& shared,
           LaneWidth width = WidestLanes());

  // One whole run with the generator seeded with `seed`: the same
  // operations, in the same order, with the same draws as the run the
  // programs show (of the counted variant). Its decisions are added to
  // `counts`.
  void Count(std::uint64_t seed, DecisionCounts& counts) const;

  // The runs of `seeds`, in order, as Count counts each; marks[i] is how
  // many error marks run i had.
  void CountRuns(std::span<const std::uint64_t> seeds, DecisionCounts& counts,
                 std::span<std::uint8_t> marks) const;
  // The same with every sum a block keeps, added to `counted`.
  void CountRuns(std::span<const std::uint64_t> seeds, RunsCounted& counted,
                 std::span<std::uint8_t> marks) const;

  LaneWidth Width() const { return width_; }
  const CountedModel& Model() const { return model_; }

 private:
  PointRun(RunTables tables, const CountedModel& model, LaneWidth width);

  RunTables tables_;
  CountedModel model_;
  LaneWidth width_;
};

}  // namespace veldran
