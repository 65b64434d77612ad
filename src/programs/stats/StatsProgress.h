#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "results/ResultTable.h"
#include "stats/StatsCheckpoint.h"
#include "study/StudyScheduler.h"

namespace veldran {

// A time left as a person reads it: "42s", "3m07s", "2h05m".
std::string Duration(double seconds);

// A point named by its swept values and its place in the grid:
// "NoiseLevel 30, PskOrder 4 (point 3 of 300)"; "point 1 of 1" without
// sweeps.
std::string PointName(const Study& study, std::size_t point);

// The progress line cut to fit in one row of a terminal that many columns
// wide, the last column left free so that it never wraps: a wrapped line
// would leave rows behind when it is cleared (0 columns: not cut).
std::string FittedToTerminal(std::string line, int columns);

// The width of the terminal on fd; 0 when it is none.
int TerminalColumns(int fd);

// The stream the table is printed on. With SIGPIPE ignored a reader that
// has gone shows as a failed write (EPIPE): the table stops there, the count
// goes on, the files are written, and the exit status then says the table
// was lost.
class TableStream {
 public:
  explicit TableStream(std::FILE* stream) : stream_(stream) {}

  void Line(const std::string& text);
  // Once the files are safe: says what was lost; false when it was.
  bool SayIfFailed() const;

 private:
  std::FILE* stream_;
  int error_ = 0;
};

// The table and where it is printed.
struct PrintedTable : ResultTable {
  PrintedTable(const Study& study, TableStream& to) : ResultTable(study), stream(to) {}
  TableStream& stream;
};

// Prints each point's row as it finishes and, when standard error is a
// terminal, keeps one progress line there; writes the checkpoints when
// they are due.
class TableListener : public StudyListener {
 public:
  // `start`: the counts the study goes on from (the runs a second are those
  // of the runs counted here); `checkpoint` may be none.
  TableListener(const Study& study, const StudyResult& start, const PrintedTable& table,
                bool showProgress, Checkpoint* checkpoint);

  void PointFinished(std::size_t point, const PointResult& result, double seconds) override;
  void Progress(const StudyProgress& progress) override;
  bool WantsCounted() override { return checkpoint_ != nullptr && checkpoint_->Due(); }
  void Counted(const StudyResult& counted) override;

  // The runs a second of the point's runs counted here, over so many
  // seconds; none when it counted none here.
  std::optional<double> RunsPerSecond(std::size_t point, const PointResult& result,
                                      double seconds) const;
  // The runs the counts gone on from held.
  std::uint64_t RunsBefore() const;

  void ClearProgress();

 private:
  const Study& study_;
  const PrintedTable& table_;
  bool showProgress_;
  Checkpoint* checkpoint_;
  std::vector<std::uint64_t> runsBefore_;
  bool shown_ = false;
};

}  // namespace veldran
