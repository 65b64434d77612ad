// veldran-stats: how often the receiver errs. Runs every point of a grid of
// settings many times without a picture and counts the decisions of frames
// 2 to 4, on every core; `--shard` and `merge` spread a study over the
// machines of a cluster.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/RangeViolation.h"
#include "console/StandardStreams.h"
#include "files/InputFile.h"
#include "host/MemoryLimit.h"
#include "options/RunOptions.h"
#include "pool/StudyPool.h"
#include "results/ResultJson.h"
#include "results/ShardFiles.h"
#include "stats/StatsInterrupt.h"
#include "stats/StatsOptions.h"
#include "stats/StatsOutputs.h"
#include "stats/StatsProgress.h"

namespace veldran {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitNotWritten = 1;
constexpr int ExitUsage = 2;
constexpr int ExitPartialMerge = 3;
constexpr int ExitInterrupted = 130;

const char* ThreadsWord(unsigned threads) {
  return threads == 1 ? "thread" : "threads";
}

void PrintEsN0Note(TableStream& out, const StudyResult& result) {
  if (auto note = EsN0TableNote(result)) {
    out.Line(*note);
  }
}

void PrintRefusal(const std::string& refusal) {
  std::fprintf(stderr, "veldran-stats: %s\n", refusal.c_str());
}

int RunStudyCommand(const StatsOptions& options) {
  // From the first instant: a Ctrl-C while the study is being set up stops
  // it before its first block, and what there is is written as partial.
  CatchFirstInterrupt();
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

  TableStream out(options.outputs.OnStandardOutput() ? stderr : stdout);
  char heading[256];
  std::snprintf(heading, sizeof heading,
                "seed %llu: %zu points, up to %llu runs each, min-errors %llu, %u %s",
                static_cast<unsigned long long>(study.seed), study.PointCount(),
                static_cast<unsigned long long>(study.runs),
                static_cast<unsigned long long>(study.minErrors), threads, ThreadsWord(threads));
  std::string first = heading;
  if (!shard.Whole()) {
    first += "; shard " + std::to_string(shard.index) + " of " + std::to_string(shard.count) +
             ", its share only";
  }
  out.Line(first);
  if (options.check) {
    out.Line("checked: nothing counted, no file written");
    return out.SayIfFailed() ? ExitDone : ExitNotWritten;
  }
  const PrintedTable table(study, out);
  out.Line(table.Header());

  TableListener listener(study, table, isatty(STDERR_FILENO) == 1);
  const StudyRun run = RunStudy(study, shard, threads, InterruptRequested(), listener, StartThread,
                                std::get<LaneWidth>(lanes));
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
      out.Line(table.Row(point, run.pointSeconds[p]));
    }
  }
  char summary[256];
  std::snprintf(summary, sizeof summary, "%llu runs in %.2f s: %.0f runs/s on %u %s%s",
                static_cast<unsigned long long>(runs), run.seconds,
                run.seconds > 0 ? static_cast<double>(runs) / run.seconds : 0.0, run.threads,
                ThreadsWord(run.threads),
                run.interrupted ? "; interrupted, the result is partial" : "");
  out.Line(summary);
  PrintEsN0Note(out, run.result);

  const bool written =
      shard.Whole() ? WriteResult(run.result, options.outputs)
                    : WriteOutput(options.outputs.jsonPath, ShardJson(run.result, VELDRAN_VERSION));
  // The files are written whatever the table came to; a file or the table
  // lost (1) says more than an interruption (130).
  if (!out.SayIfFailed() || !written) {
    return ExitNotWritten;
  }
  return run.interrupted ? ExitInterrupted : ExitDone;
}

// What a part may be: a JSON object, of a size that its reading (about
// PartReadingCost times its size, the parsed document included) leaves
// within the memory limit.
constexpr std::uint64_t PartReadingCost = 20;

std::variant<InputRules, std::string> PartRules() {
  InputRules rules;
  rules.refuseStart = [](std::string_view start) -> std::optional<std::string> {
    const std::size_t first = start.find_first_not_of(" \t\r\n");
    // A part never begins with StartBytes of blanks.
    if (first == std::string_view::npos || start[first] != '{') {
      return std::string("not JSON of a shard: it does not begin with {");
    }
    return std::nullopt;
  };
  const MemoryLimitFound found = FindMemoryLimit();
  if (!found.refusal.empty()) {
    return found.refusal;
  }
  if (found.limit) {
    rules.mostBytes = static_cast<std::size_t>(found.limit->bytes / PartReadingCost);
    rules.whyMostBytes = "more than a part can be here: reading one takes about " +
                         std::to_string(PartReadingCost) + " times its size, and the limit is " +
                         SizeText(static_cast<double>(found.limit->bytes)) + " (" +
                         found.limit->source + ")";
  }
  return rules;
}

int MergeCommand(const MergeOptions& options) {
  const Outputs& outputs = options.outputs;
  const auto rules = PartRules();
  if (const auto* refusal = std::get_if<std::string>(&rules)) {
    PrintRefusal(*refusal);
    return ExitUsage;
  }
  std::vector<ShardFile> files;
  for (const std::string& path : options.parts) {
    auto text = ReadInputFile(path, std::get<InputRules>(rules));
    if (const auto* failure = std::get_if<InputFailure>(&text)) {
      std::fprintf(stderr, "veldran-stats: cannot read %s: %s\n", path.c_str(),
                   failure->reason.c_str());
      return ExitUsage;
    }
    files.push_back({path, std::get<std::string>(std::move(text))});
  }
  auto merged = MergeShards(files, VELDRAN_VERSION);
  if (auto* refusal = std::get_if<std::string>(&merged)) {
    std::fprintf(stderr, "veldran-stats: merge refused: %s\n", refusal->c_str());
    return ExitUsage;
  }
  const StudyResult& result = std::get<StudyResult>(merged);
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
  out.Line("seed " + std::to_string(result.study.seed) + ": " +
           std::to_string(result.study.PointCount()) + " points merged from " +
           std::to_string(files.size()) + " shards");
  out.Line(table.Header());
  for (const PointResult& point : result.points) {
    out.Line(table.Row(point, std::nullopt));
  }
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
