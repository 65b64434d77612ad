// veldran-stats: how often the receiver errs. Runs every point of a grid of
// settings many times without a picture and counts the decisions of frames
// 2 to 4, on every core; `--shard` and `merge` spread a study over the
// machines of a cluster.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/RangeViolation.h"
#include "console/StandardStreams.h"
#include "files/InputFile.h"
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
constexpr int ExitInterrupted = 130;

const char* ThreadsWord(unsigned threads) {
  return threads == 1 ? "thread" : "threads";
}

void PrintEsN0Note(std::FILE* out, const StudyResult& result) {
  if (auto note = EsN0TableNote(result)) {
    std::fprintf(out, "%s\n", note->c_str());
  }
}

void PrintRefusal(const std::string& refusal) {
  std::fprintf(stderr, "veldran-stats: %s\n", refusal.c_str());
}

int RunStudyCommand(const StatsOptions& options) {
  const auto loaded = LoadRunSettings(options.run);
  if (const auto* refusal = std::get_if<std::vector<std::string>>(&loaded)) {
    PrintToStandardError(*refusal);
    return ExitUsage;
  }
  const Study study = StudyOf(options, std::get<Settings>(loaded));
  const unsigned threads = ThreadsToUse(options);
  if (auto refusal = RefusedCombination(options, study)) {
    PrintRefusal(*refusal);
    return ExitUsage;
  }

  std::FILE* const out = options.outputs.OnStandardOutput() ? stderr : stdout;
  std::fprintf(out, "seed %llu: %zu points, up to %llu runs each, min-errors %llu, %u %s",
               static_cast<unsigned long long>(study.seed), study.PointCount(),
               static_cast<unsigned long long>(study.runs),
               static_cast<unsigned long long>(study.minErrors), threads, ThreadsWord(threads));
  if (!options.shard.Whole()) {
    std::fprintf(out, "; shard %llu of %llu, its share only",
                 static_cast<unsigned long long>(options.shard.index),
                 static_cast<unsigned long long>(options.shard.count));
  }
  const PrintedTable table(study, out);
  std::fprintf(out, "\n%s\n", table.Header().c_str());
  std::fflush(out);

  CatchFirstInterrupt();
  TableListener listener(study, table, isatty(STDERR_FILENO) == 1);
  const StudyRun run = RunStudy(study, options.shard, threads, InterruptRequested(), listener);
  listener.ClearProgress();

  std::uint64_t runs = 0;
  for (std::size_t p = 0; p < run.result.points.size(); ++p) {
    const PointResult& point = run.result.points[p];
    runs += point.tally.Runs();
    if (!point.tally.Finished()) {
      std::fprintf(out, "%s\n", table.Row(point, run.pointSeconds[p]).c_str());
    }
  }
  std::fprintf(out, "%llu runs in %.2f s: %.0f runs/s on %u %s%s\n",
               static_cast<unsigned long long>(runs), run.seconds,
               run.seconds > 0 ? static_cast<double>(runs) / run.seconds : 0.0, threads,
               ThreadsWord(threads), run.interrupted ? "; interrupted, the result is partial" : "");
  PrintEsN0Note(out, run.result);
  std::fflush(out);

  const bool written = options.shard.Whole() ? WriteResult(run.result, options.outputs)
                                             : WriteOutput(options.outputs.jsonPath,
                                                           ShardJson(run.result, VELDRAN_VERSION));
  if (!written) {
    return ExitNotWritten;
  }
  return run.interrupted ? ExitInterrupted : ExitDone;
}

int MergeCommand(const MergeOptions& options) {
  const Outputs& outputs = options.outputs;
  std::vector<ShardFile> files;
  for (const std::string& path : options.parts) {
    auto text = ReadInputFile(path);
    if (!text) {
      std::fprintf(stderr, "veldran-stats: cannot read %s\n", path.c_str());
      return ExitUsage;
    }
    files.push_back({path, std::move(*text)});
  }
  auto merged = MergeShards(files, VELDRAN_VERSION);
  if (auto* refusal = std::get_if<std::string>(&merged)) {
    std::fprintf(stderr, "veldran-stats: merge refused: %s\n", refusal->c_str());
    return ExitUsage;
  }
  const StudyResult& result = std::get<StudyResult>(merged);
  if (auto refusal = OutputRefusal(outputs, result.study)) {
    PrintRefusal(*refusal);
    return ExitUsage;
  }
  std::FILE* const out = outputs.OnStandardOutput() ? stderr : stdout;
  const ResultTable table(result.study);
  std::fprintf(out, "seed %llu: %zu points merged from %zu shards\n%s\n",
               static_cast<unsigned long long>(result.study.seed), result.study.PointCount(),
               files.size(), table.Header().c_str());
  for (const PointResult& point : result.points) {
    std::fprintf(out, "%s\n", table.Row(point, std::nullopt).c_str());
  }
  if (result.Partial()) {
    std::fprintf(out, "a shard was interrupted: the result is partial\n");
  }
  PrintEsN0Note(out, result);
  std::fflush(out);
  return WriteResult(result, outputs) ? ExitDone : ExitNotWritten;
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
  try {
    return veldran::Main(argc, argv);
  } catch (const veldran::RangeViolation& violation) {
    std::fprintf(stderr, "%s\n", veldran::RunTimeErrorReport(violation).c_str());
    return veldran::RangeViolationExitCode;
  }
}
