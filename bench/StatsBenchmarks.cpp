// Timings of the statistics: one run counted, one settings point of 100000
// runs counted by the program's scheduler on 1, 2, 4 and 8 threads (wall
// clock), and what a point costs beyond its runs. Run with
// --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <variant>

#include "pool/StudyPool.h"
#include "settings/SampleSettings.h"
#include "statistics/PointRun.h"
#include "statistics/RunSeed.h"
#include "study/StudyArguments.h"

namespace veldran {
namespace {

// One run of a point whose tables are made: seeded, simulated, its
// decisions counted.
void BM_CountOneRun(benchmark::State& state) {
  const PointRun point(SampleSettings());
  DecisionCounts counts;
  std::uint64_t run = 0;
  for (auto _ : state) {
    point.Count(SeedOfRun(1, run++), counts);
  }
  benchmark::DoNotOptimize(counts);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CountOneRun);

// A point of 100000 runs without the stop rule, the tables included, on
// state.range(0) threads.
void BM_PointOf100000Runs(benchmark::State& state) {
  Study study;
  study.base = SampleSettings();
  study.runs = 100000;
  study.minErrors = 0;
  const auto threads = static_cast<unsigned>(state.range(0));
  const std::atomic<bool> running{false};
  StudyListener quiet;
  for (auto _ : state) {
    const StudyRun run = RunStudy(study, Shard{}, threads, running, quiet);
    benchmark::DoNotOptimize(run.result.points.front().tally.Errors());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(study.runs));
}
BENCHMARK(BM_PointOf100000Runs)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The study veldran-stats --min-errors 0 counts for these sweeps, at the
// sample settings.
Study StudyOf(std::vector<std::string> sweeps, std::uint64_t runs) {
  StudyArguments arguments;
  arguments.base = SampleSettings();
  arguments.sweeps = std::move(sweeps);
  arguments.runs = std::to_string(runs);
  arguments.minErrors = "0";
  auto built = BuildStudy(arguments);
  if (auto* refusal = std::get_if<std::string>(&built)) {
    throw std::invalid_argument(*refusal);
  }
  return std::get<StudyRequest>(built).study;
}

double SecondsToCount(const Study& study) {
  const std::atomic<bool> running{false};
  StudyListener quiet;
  const auto start = std::chrono::steady_clock::now();
  const StudyRun run = RunStudy(study, Shard{}, 1, running, quiet);
  benchmark::DoNotOptimize(run.result.points.back().tally.Errors());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a point costs beyond its runs, on one thread: a fine grid of
// NoiseLevel 1 ... 99 (in steps of state.range(0)) x WindowStart 1 ... 29 x
// PskOrder 2, 4, 8 at one block a point, against 45 of its points (noise
// levels 10 ... 90, windows 1, 15, 29, every order) taking as many runs in
// all. "ratio" is the fine grid's rate of runs over the few points' rate
// (1 when a point costs nothing but its runs), "ms_per_point" the time a
// point adds: t = runs x r + points x c for both grids, solved for c. Step
// 1 is 8613 points and 2 x 8.8 M runs an iteration.
void BM_CostPerPoint(benchmark::State& state) {
  const auto step = static_cast<std::uint64_t>(state.range(0));
  const Study fine =
      StudyOf({"NoiseLevel=1:99:" + std::to_string(step), "WindowStart=1:29:1", "PskOrder=2,4,8"},
              BlockRuns);
  const std::uint64_t fineRuns = fine.PointCount() * BlockRuns;
  const std::uint64_t fewPoints = 45;
  const std::uint64_t blocksEach = (fineRuns / BlockRuns + fewPoints / 2) / fewPoints;
  const Study few = StudyOf({"NoiseLevel=10:90:20", "WindowStart=1,15,29", "PskOrder=2,4,8"},
                            blocksEach * BlockRuns);
  const std::uint64_t fewRuns = fewPoints * blocksEach * BlockRuns;
  double fineSeconds = 0;
  double fewSeconds = 0;
  for (auto _ : state) {
    const double fewTime = SecondsToCount(few);
    const double fineTime = SecondsToCount(fine);
    fewSeconds += fewTime;
    fineSeconds += fineTime;
    state.SetIterationTime(fewTime + fineTime);
  }
  const double fineRate = static_cast<double>(fineRuns) * state.iterations() / fineSeconds;
  const double fewRate = static_cast<double>(fewRuns) * state.iterations() / fewSeconds;
  const double perRunFew = 1.0 / fewRate;
  const double perPoint =
      (1.0 / fineRate - perRunFew) * static_cast<double>(fineRuns) /
      (static_cast<double>(fine.PointCount()) -
       static_cast<double>(fewPoints * fineRuns) / static_cast<double>(fewRuns));
  state.counters["points"] = static_cast<double>(fine.PointCount());
  state.counters["fine_runs_per_s"] = fineRate;
  state.counters["few_runs_per_s"] = fewRate;
  state.counters["ratio"] = fineRate / fewRate;
  state.counters["ms_per_point"] = perPoint * 1e3;
}
BENCHMARK(BM_CostPerPoint)
    ->ArgName("noise_step")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace veldran
