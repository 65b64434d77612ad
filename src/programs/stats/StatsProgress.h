#pragma once

#include <cstdio>
#include <string>

#include "results/ResultTable.h"
#include "study/StudyScheduler.h"

namespace veldran {

// A time left as a person reads it: "42s", "3m07s", "2h05m".
std::string Duration(double seconds);

// A point named by its swept values and its place in the grid:
// "NoiseLevel 30, PskOrder 4 (point 3 of 300)"; "point 1 of 1" without
// sweeps.
std::string PointName(const Study& study, std::size_t point);

// The table and where it is printed.
struct PrintedTable : ResultTable {
  PrintedTable(const Study& study, std::FILE* to) : ResultTable(study), stream(to) {}
  std::FILE* stream;
};

// Prints each point's row as it finishes and, when standard error is a
// terminal, keeps one progress line there.
class TableListener : public StudyListener {
 public:
  TableListener(const Study& study, const PrintedTable& table, bool showProgress)
      : study_(study), table_(table), showProgress_(showProgress) {}

  void PointFinished(std::size_t /*point*/, const PointResult& result, double seconds) override {
    ClearProgress();
    std::fprintf(table_.stream, "%s\n", table_.Row(result, seconds).c_str());
    std::fflush(table_.stream);
  }

  void Progress(const StudyProgress& progress) override {
    if (!showProgress_) {
      return;
    }
    std::fprintf(stderr, "\r\033[K%s: %llu runs, %llu errors; %.0f runs/s; %s left",
                 PointName(study_, progress.point).c_str(),
                 static_cast<unsigned long long>(progress.runs),
                 static_cast<unsigned long long>(progress.errors), progress.runsPerSecond,
                 Duration(progress.secondsLeft).c_str());
    std::fflush(stderr);
    shown_ = true;
  }

  void ClearProgress() {
    if (shown_) {
      std::fprintf(stderr, "\r\033[K");
      std::fflush(stderr);
      shown_ = false;
    }
  }

 private:
  const Study& study_;
  const PrintedTable& table_;
  bool showProgress_;
  bool shown_ = false;
};

}  // namespace veldran
