#pragma once

#include <optional>
#include <string>

#include "study/StudyResult.h"

namespace veldran {

// The table on standard output, one row per point: the swept settings, the
// runs, decisions, error marks and unplaced decisions, the rate with its
// 95 % interval, the runs a second the point took and, when it did not take
// all its runs, why.
class ResultTable {
 public:
  explicit ResultTable(const Study& study) : study_(study) {}

  std::string Header() const;
  // Without seconds (a merged result) the runs a second show as "-".
  std::string Row(const PointResult& point, std::optional<double> seconds) const;

 private:
  const Study& study_;
};

// One line per point: all seven settings, the state, the counts, the rate
// and its interval, and the rate of each of the 12 carriers (empty for one
// that does not transmit or decided nothing). Numbers are written in the
// shortest form that reads back to the same value.
std::string ResultCsv(const StudyResult& result);

}  // namespace veldran
