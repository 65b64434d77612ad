#pragma once

#include <cstdint>

#include "run/RunTables.h"
#include "settings/Settings.h"
#include "statistics/DecisionCounts.h"

namespace veldran {

// The runs of one settings point, counted without a picture. Built once per
// point and then only read, so any number of threads may count with it at
// the same time.
class PointRun {
 public:
  explicit PointRun(const Settings& settings);

  // One whole run with the generator seeded with `seed`: the same
  // operations, in the same order, with the same draws as the run the
  // programs show. Its decisions are added to `counts`.
  void Count(std::uint64_t seed, DecisionCounts& counts) const;

 private:
  RunTables tables_;
};

}  // namespace veldran
