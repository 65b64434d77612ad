/*
 * Checks the output files of a study or merge before the count and writes them after it.
 * OutputRefusal is meant to run first: it settles that the plot paths have a known format, which
 * the drawing code then relies on. WriteResult later goes through the outputs in turn, streaming
 * the JSON and CSV files in pieces and passing plots through gnuplot, and reports failures on
 * standard error and in its return value.
 */
#include "stats/StatsOutputs.h"

#include <algorithm>
#include <cstdio>

#include "options/RunOptions.h"
#include "plot/GnuplotProcess.h"
#include "plot/GnuplotScript.h"
#include "plot/ResultPlots.h"
#include "results/ResultJson.h"
#include "results/ResultTable.h"

namespace veldran {

std::vector<WrittenFile> Outputs::Written() const {
  std::vector<WrittenFile> written;
  // The one table that ties a path to its option. The checks for shared targets, standard output
  // and writability all go through Written, so a new output has to be added here to be covered by
  // them.
  const std::pair<const char*, const std::string*> named[] = {
      {"--csv", &csvPath},
      {"--csv-long", &csvLongPath},
      {"--json", &jsonPath},
      {"--plot", &plotPath},
      {"--plot-carriers", &carrierPlotPath}};
  for (const auto& [option, path] : named) {
    if (!path->empty()) {
      written.push_back({option, *path});
    }
  }
  return written;
}

bool Outputs::OnStandardOutput() const {
  const auto written = Written();
  return std::any_of(written.begin(), written.end(),
                     [](const WrittenFile& file) { return NamesStandardOutput(file.path); });
}

bool WriteOutput(const std::string& path, std::string_view bytes) {
  return WriteOutputOrSay("veldran-stats", path, bytes);
}

bool WriteOutput(const std::string& path, const BytePieces& bytes) {
  return WriteOutputOrSay("veldran-stats", path, bytes);
}

namespace {

// A plot drawn by gnuplot and written; false when either failed.
bool WritePlot(const std::string& path, const Plot& plot) {
  // Dereferenced without a test: the path must have passed OutputRefusal, which turns away any
  // that PlotFormatOf does not know.
  const PlotFormat format = *PlotFormatOf(path);
  const GnuplotResult drawn = RunGnuplot(GnuplotScript(plot, format));
  if (!drawn.ok) {
    std::fprintf(stderr, "veldran-stats: cannot draw %s: %s\n", path.c_str(), drawn.error.c_str());
    return false;
  }
  // A successful gnuplot run is not taken as proof of a picture. The bytes are checked before
  // WriteOutput, so a bad image leaves the file at the path as it was.
  if (const auto refusal = PictureRefusal(drawn.image, format)) {
    std::fprintf(stderr, "veldran-stats: cannot draw %s: gnuplot's output is %s; nothing written\n",
                 path.c_str(), refusal->c_str());
    return false;
  }
  return WriteOutput(path, drawn.image);
}

}  // namespace

void WriteCountsJson(const StudyResult& result, const Outputs& outputs, const PieceSink& sink) {
  if (result.shard.Whole()) {
    WriteResultJson(result, VELDRAN_VERSION, ResultColumns{outputs.rate.reference}, sink);
  } else {
    WriteShardJson(result, VELDRAN_VERSION, sink);
  }
}

bool WriteResult(const StudyResult& result, const Outputs& outputs) {
  bool written = true;
  const ResultColumns columns{outputs.rate.reference};
  if (!outputs.jsonPath.empty()) {
    // The write stands left of && on purpose, here and below. With written on the left, one
    // failure would short-circuit the rest, and a --json that failed would also cost the --csv.
    written = WriteOutput(outputs.jsonPath,
                          [&](const PieceSink& sink) { WriteCountsJson(result, outputs, sink); }) &&
              written;
  }
  if (!result.shard.Whole()) {
    return written;  // a part's counts are its only output
  }
  if (!outputs.csvPath.empty()) {
    written = WriteOutput(outputs.csvPath,
                          [&](const PieceSink& sink) { WriteResultCsv(result, columns, sink); }) &&
              written;
  }
  if (!outputs.csvLongPath.empty()) {
    written = WriteOutput(outputs.csvLongPath,
                          [&](const PieceSink& sink) { WriteResultCsvLong(result, sink); }) &&
              written;
  }
  if (!outputs.plotPath.empty()) {
    // Only a warning: the plot is still drawn and the return value does not change.
    if (auto warning = EsN0Warning(result, outputs.rate)) {
      std::fprintf(stderr, "veldran-stats: warning: %s\n", warning->c_str());
    }
    written = WritePlot(outputs.plotPath, RatePlot(result, outputs.rate)) && written;
  }
  if (!outputs.carrierPlotPath.empty()) {
    written = WritePlot(outputs.carrierPlotPath, CarrierPlot(result)) && written;
  }
  return written;
}

std::optional<std::string> OutputRefusal(const Outputs& outputs,
                                         const std::vector<ReadFile>& inputs, const Study& study) {
  if (auto shared = SharedTargetRefusal(outputs.Written(), inputs)) {
    return shared;
  }
  for (const std::string* path : {&outputs.plotPath, &outputs.carrierPlotPath}) {
    if (!path->empty() && !PlotFormatOf(*path)) {
      return "a plot is an .svg or a .png file, not " + *path;
    }
  }
  // --csv-long does not count here, because WriteResultCsvLong is given no reference column to
  // write.
  if (outputs.rate.reference && outputs.plotPath.empty() && outputs.csvPath.empty() &&
      outputs.jsonPath.empty()) {
    return std::string("--reference goes into --plot, --csv or --json: give one");
  }
  if (outputs.rate.InDecibels() && outputs.plotPath.empty()) {
    return std::string("--x-axis is that of --plot: give a --plot");
  }
  if (!outputs.plotPath.empty()) {
    if (auto refusal = RatePlotRefusal(study, outputs.rate)) {
      return refusal;
    }
  }
  if (!outputs.carrierPlotPath.empty()) {
    if (auto refusal = CarrierPlotRefusal(study)) {
      return refusal;
    }
  }
  return UnwritableOutput(outputs);
}

std::optional<std::string> UnwritableOutput(const Outputs& outputs) {
  for (const WrittenFile& file : outputs.Written()) {
    if (const std::string reason = OutputFileRefusal(file.path); !reason.empty()) {
      return "cannot write " + file.path + ": " + reason;
    }
  }
  // gnuplot is looked for only when a plot was asked for, so a study with CSV or JSON outputs
  // alone runs on a machine without it.
  for (const std::string* path : {&outputs.plotPath, &outputs.carrierPlotPath}) {
    if (path->empty()) {
      continue;
    }
    if (const std::string missing = GnuplotMissing(); !missing.empty()) {
      return "cannot draw " + *path + ": " + missing;
    }
  }
  return std::nullopt;
}

}  // namespace veldran
