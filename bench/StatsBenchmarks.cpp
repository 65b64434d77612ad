// Timings of the statistics: one run counted, and one settings point of
// 100000 runs counted by the program's scheduler on 1, 2, 4 and 8 threads
// (wall clock). Run with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>

#include <atomic>

#include "pool/StudyPool.h"
#include "settings/SampleSettings.h"
#include "statistics/PointRun.h"
#include "statistics/RunSeed.h"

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

}  // namespace
}  // namespace veldran
