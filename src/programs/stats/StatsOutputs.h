#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/OutputFile.h"
#include "plot/ResultPlots.h"
#include "study/StudyResult.h"

namespace veldran {

// The outputs a study or a merge writes besides its table.
struct Outputs {
  std::string csvPath;
  std::string csvLongPath;
  std::string jsonPath;
  std::string plotPath;
  std::string carrierPlotPath;
  RatePlotChoice rate;

  // The outputs asked for, each with the option that names it.
  std::vector<WrittenFile> Written() const;
  // A file on standard output (by "-" or any other name) must be the only
  // bytes there: the table then goes to standard error.
  bool OnStandardOutput() const;
};

// One output file written whole; on failure the program says why on
// standard error and false comes back.
bool WriteOutput(const std::string& path, std::string_view bytes);
bool WriteOutput(const std::string& path, const BytePieces& bytes);

// The counts as --json holds them: a whole result (with the reference when
// asked for), or a shard's part; written to `sink` a piece at a time.
void WriteCountsJson(const StudyResult& result, const Outputs& outputs, const PieceSink& sink);

// Every output of a result, each whatever became of the others (a part has
// its --json alone); false when one was not written.
bool WriteResult(const StudyResult& result, const Outputs& outputs);

// What the outputs ask of themselves, of the files read (none may be
// replaced) and of the study, and whether each can be written now (see
// UnwritableOutput); or nothing wrong.
std::optional<std::string> OutputRefusal(const Outputs& outputs,
                                         const std::vector<ReadFile>& inputs, const Study& study);

// An output that could not be written if it were written now, by its kind
// (OutputFileRefusal), or a plot without gnuplot to draw it: said before
// anything is counted, rather than after.
std::optional<std::string> UnwritableOutput(const Outputs& outputs);

}  // namespace veldran
