#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/ResultColumns.h"
#include "results/TextPieces.h"
#include "study/StudyResult.h"

namespace veldran {

// The table on standard output, one row per point: the swept settings, the
// point's Es/N0 in dB ("inf" without noise), the runs, decisions, error
// marks and unplaced decisions, the rate with its 95 % interval, the design
// effect of the runs as clusters, the rate had every unplaced decision been
// an error, the runs a second the point took and, when it did not take all
// its runs, why. Every column is as wide as the most its point can count
// (the runs, 36 decisions a run), and never runs into its neighbour.
class ResultTable {
 public:
  explicit ResultTable(const Study& study);

  std::string Header() const;
  // Without a speed (a merged result, a point counted before) the runs a
  // second show as "-".
  std::string Row(const PointResult& point, std::optional<double> runsPerSecond) const;

 private:
  const Study& study_;
  std::size_t runsWidth_;
  std::size_t decidedWidth_;
  std::size_t errorsWidth_;
  std::size_t unplacedWidth_;
};

// The chain of a study that explains its rates, for the table's end: per
// point and step its errors, rate and cluster interval and its ratio to the
// step before with the paired interval; where NoiseLevel is swept, each
// curve's losses in dB at the target rate. None for other studies.
std::vector<std::string> ExplainLines(const StudyResult& result);

// What the table's Es/N0 column stands for when some point's window is not
// full: "Es/N0 is that of a full window (WindowStart 1 to 29), not of
// WindowStart 32"; nothing when every window is full.
std::optional<std::string> EsN0TableNote(const StudyResult& result);

// One line per point: all seven settings, Es/N0 in dB of a full window
// (empty without noise), the reference rate when asked for, the state, the
// counts, the rate and its interval, the rate with the unplaced decisions
// as errors, the design effect and the interval with runs as clusters, and
// the rate of each of the 12 carriers (empty for one that does not transmit
// or decided nothing). Numbers are written in the shortest form that reads
// back to the same value; Es/N0 and the reference rounded as they are
// written everywhere. Written to `sink` a piece at a time, or gathered.
void WriteResultCsv(const StudyResult& result, const ResultColumns& columns, const TextSink& sink);
std::string ResultCsv(const StudyResult& result, const ResultColumns& columns = {});

// The tidy form: one line per point, carrier that transmits and frame 2 to
// 4, with the seven settings, the state, the harmonic, the frame, its
// counts, rate and interval. Written to `sink` a piece at a time, or
// gathered.
void WriteResultCsvLong(const StudyResult& result, const TextSink& sink);
std::string ResultCsvLong(const StudyResult& result);

}  // namespace veldran
