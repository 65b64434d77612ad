// veldran-stats: how often the receiver errs. Runs every point of a grid of
// settings many times without a picture and counts the decisions of frames
// 2 to 4, on every core; `--shard` and `merge` spread a study over the
// machines of a cluster.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/RangeViolation.h"
#include "console/StandardStreams.h"
#include "options/RunOptions.h"
#include "pool/StudyPool.h"
#include "results/ResultJson.h"
#include "results/ShardFiles.h"
#include "stats/StatsCheckpoint.h"
#include "stats/StatsInterrupt.h"
#include "stats/StatsOptions.h"
#include "stats/StatsOutputs.h"
#include "stats/StatsParts.h"
#include "stats/StatsProgress.h"

namespace veldran {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitNotWritten = 1;
constexpr int ExitUsage = 2;
constexpr int ExitPartialMerge = 3;

// A count stopped by a signal ends with 128 and the signal's number, as a
// shell reports a program that signal ended: 130 for Ctrl-C (SIGINT), 143
// for SIGTERM, 129 for SIGHUP, 138 for SIGUSR1.
int ExitStoppedBy(int signal) {
  return 128 + (signal != 0 ? signal : SIGINT);
}

const char* ThreadsWord(unsigned threads) {
  return threads == 1 ? "thread" : "threads";
}

void PrintEsN0Note(TableStream& out, const StudyResult& result) {
  if (auto note = EsN0TableNote(result)) {
    out.Line(*note);
  }
}

// The model counted, when it is not the modem's own alone.
std::string ModelHeading(const Study& study) {
  if (study.explain) {
    return "; the chain of five models from the textbook to the modem's own";
  }
  const std::string model = VariantText(study.variant);
  return model.empty() ? "" : "; model " + model;
}

void PrintExplanation(TableStream& out, const StudyResult& result) {
  for (const std::string& line : ExplainLines(result)) {
    out.Line(line);
  }
}

void PrintRefusal(const std::string& refusal) {
  std::fprintf(stderr, "veldran-stats: %s\n", refusal.c_str());
}

std::string Heading(const Study& study, const Shard& shard, unsigned threads) {
  char heading[256];
  std::snprintf(heading, sizeof heading,
                "seed %llu: %zu points, up to %llu runs each, min-errors %llu, %u %s",
                static_cast<unsigned long long>(study.seed), study.PointCount(),
                static_cast<unsigned long long>(study.runs),
                static_cast<unsigned long long>(study.minErrors), threads, ThreadsWord(threads));
  std::string first = heading + ModelHeading(study);
  if (!shard.Whole()) {
    first += "; shard " + std::to_string(shard.index) + " of " + std::to_string(shard.count) +
             ", its share only";
  }
  return first;
}

// What the counts gone on from hold: "resumed from PART: 3 of 6 points
// finished, 41984 runs counted before".
std::string ResumedLine(const std::string& path, const StudyResult& start) {
  std::size_t finished = 0;
  std::uint64_t runs = 0;
  for (const PointResult& point : start.points) {
    finished += point.tally.Finished() ? 1 : 0;
    runs += point.tally.Runs();
  }
  return "resumed from " + path + ": " + std::to_string(finished) + " of " +
         std::to_string(start.points.size()) + " points finished, " + std::to_string(runs) +
         " runs counted before";
}

// The counts to begin with: nothing, or those of --resume's file.
std::variant<StudyResult, std::string> StartOf(const StatsOptions& options, const Study& study,
                                               const Shard& shard) {
  if (options.resumePath.empty()) {
    return UncountedResult(study, shard);
  }
  return ResumedCounts(options.resumePath, study, shard);
}

int RunStudyCommand(const StatsOptions& options) {
  // From the first instant: a stop signal while the study is being set up
  // stops it before its first block, and what there is is written as partial.
  CatchStopSignals();
  const auto loaded = LoadSettingsFile(options.run);
  if (const auto* refusal = std::get_if<std::vector<std::string>>(&loaded)) {
    PrintRefusalReason("veldran-stats", *refusal);
    return ExitUsage;
  }
  const auto built = StudyOf(options, std::get<std::optional<Settings>>(loaded));
  if (const auto* refusal = std::get_if<std::string>(&built)) {
    PrintRefusal(*refusal);
    return ExitUsage;
  }
  const StudyRequest& request = std::get<StudyRequest>(built);
  const Study& study = request.study;
  const Shard shard = request.shard;
  const unsigned threads = ThreadsWorthStarting(study, shard, ThreadsToUse(request.threads));
  if (auto refusal = RefusedCombination(options, request)) {
    PrintRefusal(*refusal);
    return ExitUsage;
  }
  const auto lanes = LanesToUse(std::getenv("VELDRAN_LANES"));
  if (const auto* refusal = std::get_if<std::string>(&lanes)) {
    PrintRefusal(*refusal);
    return ExitUsage;
  }
  auto start = StartOf(options, study, shard);
  if (const auto* refusal = std::get_if<std::string>(&start)) {
    PrintRefusal(*refusal);
    return ExitUsage;
  }

  TableStream out(options.outputs.OnStandardOutput() ? stderr : stdout);
  out.Line(Heading(study, shard, threads));
  if (!options.resumePath.empty()) {
    out.Line(ResumedLine(options.resumePath, std::get<StudyResult>(start)));
  }
  if (options.check) {
    out.Line("checked: nothing counted, no file written");
    return out.SayIfFailed() ? ExitDone : ExitNotWritten;
  }
  const PrintedTable table(study, out);
  out.Line(table.Header());

  std::optional<Checkpoint> checkpoint;
  if (options.checkpointSeconds > 0) {
    checkpoint.emplace(CheckpointFileOf(options), options.checkpointSeconds,
                       [&options](const StudyResult& counted, const PieceSink& sink) {
                         WriteCountsJson(counted, options.outputs, sink);
                       });
  }
  TableListener listener(study, std::get<StudyResult>(start), table, isatty(STDERR_FILENO) == 1,
                         checkpoint ? &*checkpoint : nullptr);
  const StudyRun run = RunStudy(std::get<StudyResult>(std::move(start)), threads, StopRequested(),
                                listener, StartThread, std::get<LaneWidth>(lanes));
  if (!run.threadFailure.empty()) {
    listener.ClearProgress();
    std::fprintf(stderr,
                 "veldran-stats: only %u of %u threads could be started (%s); counted on those\n",
                 run.threads, threads, run.threadFailure.c_str());
  }
  listener.ClearProgress();

  std::uint64_t runs = 0;
  for (std::size_t p = 0; p < run.result.points.size(); ++p) {
    const PointResult& point = run.result.points[p];
    runs += point.tally.Runs();
    if (!point.tally.Finished()) {
      out.Line(table.Row(point, listener.RunsPerSecond(p, point, run.pointSeconds[p])));
    }
  }
  runs -= listener.RunsBefore();
  char summary[256];
  std::snprintf(summary, sizeof summary, "%llu runs in %.2f s: %.0f runs/s on %u %s%s",
                static_cast<unsigned long long>(runs), run.seconds,
                run.seconds > 0 ? static_cast<double>(runs) / run.seconds : 0.0, run.threads,
                ThreadsWord(run.threads),
                run.interrupted ? "; interrupted, the result is partial" : "");
  out.Line(summary);
  PrintExplanation(out, run.result);
  PrintEsN0Note(out, run.result);

  const bool written = WriteResult(run.result, options.outputs);
  if (checkpoint) {
    // What was counted stays for --resume until every output holds it.
    if (run.interrupted || !written) {
      checkpoint->Write(run.result);
    } else {
      checkpoint->Remove();
    }
  }
  // The files are written whatever the table came to; a file or the table
  // lost (1) says more than an interruption (128 + the signal).
  if (!out.SayIfFailed() || !written) {
    return ExitNotWritten;
  }
  return run.interrupted ? ExitStoppedBy(StopSignal()) : ExitDone;
}

int MergeCommand(const MergeOptions& options) {
  // Nothing is counted: a stop signal ends the merge at once, and no
  // temporary file outlives it.
  EndAtOnceOnStopSignals();
  const Outputs& outputs = options.outputs;
  if (auto refusal = MergeMemoryRefusal(options.parts)) {
    PrintRefusal(*refusal);
    return ExitUsage;
  }
  // Each part's text goes once its counts are read: the merge holds the
  // counts of every part and the text of one.
  std::vector<ShardPart> parts;
  for (const std::string& path : options.parts) {
    PartText text = ReadPartText(path);
    if (!text.refusal.empty()) {
      PrintRefusal(text.refusal);
      return ExitUsage;
    }
    auto part = ReadMergedPart({path, std::move(text.text)}, VELDRAN_VERSION);
    if (auto* refusal = std::get_if<std::string>(&part)) {
      std::fprintf(stderr, "veldran-stats: merge refused: %s\n", refusal->c_str());
      return ExitUsage;
    }
    parts.push_back(std::get<ShardPart>(std::move(part)));
  }
  const std::size_t partCount = parts.size();
  auto merged = MergeParts(std::move(parts));
  if (auto* refusal = std::get_if<std::string>(&merged)) {
    std::fprintf(stderr, "veldran-stats: merge refused: %s\n", refusal->c_str());
    return ExitUsage;
  }
  const StudyResult& result = std::get<MergedFiles>(merged).result;
  std::vector<ReadFile> inputs;
  for (const std::string& path : options.parts) {
    inputs.push_back({path, "a part merged"});
  }
  if (auto refusal = OutputRefusal(outputs, inputs, result.study)) {
    PrintRefusal(*refusal);
    return ExitUsage;
  }
  TableStream out(outputs.OnStandardOutput() ? stderr : stdout);
  const ResultTable table(result.study);
  const std::string from = std::get<MergedFiles>(merged).wholeResult
                               ? "of the whole result " + options.parts.front() + ", written again"
                               : "merged from " + std::to_string(partCount) + " shards";
  out.Line("seed " + std::to_string(result.study.seed) + ": " +
           std::to_string(result.study.PointCount()) + " points " + from +
           ModelHeading(result.study));
  out.Line(table.Header());
  for (const PointResult& point : result.points) {
    out.Line(table.Row(point, std::nullopt));
  }
  PrintExplanation(out, result);
  if (result.Partial()) {
    out.Line("a shard was interrupted: the result is partial");
  }
  PrintEsN0Note(out, result);
  // The files are written whatever the table came to; a file or the table
  // lost (1) says more than a partial result (3).
  const bool written = WriteResult(result, outputs);
  if (!out.SayIfFailed() || !written) {
    return ExitNotWritten;
  }
  return result.Partial() ? ExitPartialMerge : ExitDone;
}

int Main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "merge") {
    MergeOptions options;
    if (const auto exitCode = ParseMergeCommandLine(argc - 1, argv + 1, options)) {
      return *exitCode;
    }
    return MergeCommand(options);
  }
  StatsOptions options;
  if (const auto exitCode = ParseStudyCommandLine(argc, argv, options)) {
    return *exitCode;
  }
  return RunStudyCommand(options);
}

}  // namespace

}  // namespace veldran

int main(int argc, char** argv) {
  veldran::FillClosedStandardStreams();
  // A reader of the table that goes away must not take the counted runs
  // with it: writes to it fail instead, and the files are still written.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return veldran::Main(argc, argv);
  } catch (const veldran::RangeViolation& violation) {
    std::fprintf(stderr, "%s\n", veldran::RunTimeErrorReport(violation).c_str());
    return veldran::RangeViolationExitCode;
  }
}
