// How long the simulation takes in memory, and where in it the time goes.
// Every benchmark uses the sample settings: four-phase random symbols on all
// carriers under noise level 20, window from sample 10.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "LaneFloor.h"
#include "common/Random.h"
#include "common/Trigonometry.h"
#include "json/SnapshotJson.h"
#include "lanes/LaneRuns.h"
#include "modem/FrameSynthesis.h"
#include "picture/DrawnRun.h"
#include "picture/PictureDrawing.h"
#include "png/PngEncoder.h"
#include "raster/Framebuffer.h"
#include "raster/Graphics.h"
#include "run/RecordedRun.h"
#include "run/RunRecorder.h"
#include "run/SimulationRun.h"
#include "settings/SampleSettings.h"
#include "settings/Settings.h"

namespace veldran {
namespace {

constexpr std::uint64_t Seed = 1;

// The complete picture of a run from settings already accepted: the seeded
// generator, the initial phases, a freshly opened screen and the four frames
// drawn, as the program and the tool both do it.
template <typename Observer>
void RunWholePicture(benchmark::State& state) {
  const Settings settings = SampleSettings();
  for (auto _ : state) {
    Framebuffer screen;
    Graphics g(screen);
    Observer observer;
    DrawRun(settings, Seed, g, observer);
    benchmark::DoNotOptimize(screen.Pixels().data());
    benchmark::ClobberMemory();
  }
}

// One headless run alone: tables ready, the generator seeded, the initial
// phases drawn, the four frames simulated without a picture and only the
// decisions looked at, as the statistics do.
void BM_HeadlessRun(benchmark::State& state) {
  const RunTables tables(SampleSettings());
  std::uint64_t seed = Seed;
  std::uint64_t wrong = 0;
  for (auto _ : state) {
    wrong += DecideRun(tables, seed++).wrong;
  }
  benchmark::DoNotOptimize(wrong);
}
BENCHMARK(BM_HeadlessRun);

// Counted runs in lanes of each width, 1024 runs (a block) at a time, as the
// statistics count them; items are runs.
void BM_CountedRunsInLanes(benchmark::State& state) {
  const auto width = static_cast<LaneWidth>(state.range(0));
  if (!ProcessorRuns(width)) {
    state.SkipWithError("this processor has no lanes of this width");
    return;
  }
  const RunTables tables(SampleSettings());
  std::vector<std::uint64_t> seeds(1024);
  std::vector<RunDecisions> decisions(seeds.size());
  std::uint64_t seed = Seed;
  for (auto _ : state) {
    for (std::uint64_t& s : seeds) {
      s = seed++;
    }
    DecideRuns(tables, width, seeds, decisions);
    benchmark::DoNotOptimize(decisions.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(seeds.size()));
}
BENCHMARK(BM_CountedRunsInLanes)->ArgName("lanes")->Arg(1)->Arg(2)->Arg(4)->Arg(8);

// The same under a variant of the model: range(1) is the noise model,
// range(2) the detector (ModelVariant's order).
void BM_CountedRunsOfVariant(benchmark::State& state) {
  const auto width = static_cast<LaneWidth>(state.range(0));
  if (!ProcessorRuns(width)) {
    state.SkipWithError("this processor has no lanes of this width");
    return;
  }
  const ModelVariant variant{static_cast<NoiseModel>(state.range(1)),
                             static_cast<DetectorModel>(state.range(2))};
  const RunTables tables(SampleSettings(), variant);
  std::vector<std::uint64_t> seeds(1024);
  std::vector<RunDecisions> decisions(seeds.size());
  std::uint64_t seed = Seed;
  for (auto _ : state) {
    for (std::uint64_t& s : seeds) {
      s = seed++;
    }
    DecideRuns(tables, width, seeds, decisions);
    benchmark::DoNotOptimize(decisions.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(seeds.size()));
  state.SetLabel(VariantText(variant).empty() ? "spec" : VariantText(variant));
}
BENCHMARK(BM_CountedRunsOfVariant)
    ->ArgNames({"lanes", "noise", "detector"})
    ->ArgsProduct({{2, 4, 8}, {0, 1, 2}, {0, 1, 2}});

// The runs under the five models of the chain at once, as --explain counts
// them; items are runs (each counted five times).
void BM_CountedChainRuns(benchmark::State& state) {
  const auto width = static_cast<LaneWidth>(state.range(0));
  if (!ProcessorRuns(width)) {
    state.SkipWithError("this processor has no lanes of this width");
    return;
  }
  const RunTables tables(SampleSettings());
  std::vector<std::uint64_t> seeds(1024);
  std::vector<ChainDecisions> decisions(seeds.size());
  std::uint64_t seed = Seed;
  for (auto _ : state) {
    for (std::uint64_t& s : seeds) {
      s = seed++;
    }
    DecideChainRuns(tables, width, seeds, decisions);
    benchmark::DoNotOptimize(decisions.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(seeds.size()));
}
BENCHMARK(BM_CountedChainRuns)->ArgName("lanes")->Arg(1)->Arg(2)->Arg(4)->Arg(8);

// The same in the widest lanes on one and on five threads at once, each
// its own runs: the counted rate of many cores, as the Python module's
// runs() counts the marks alone; items are runs of all threads.
void BM_CountedRunsOnThreads(benchmark::State& state) {
  const RunTables tables(SampleSettings());
  std::vector<std::uint64_t> seeds(1024);
  std::vector<RunDecisions> decisions(seeds.size());
  std::uint64_t seed =
      Seed + (std::uint64_t{1} << 40) * static_cast<std::uint64_t>(state.thread_index());
  for (auto _ : state) {
    for (std::uint64_t& s : seeds) {
      s = seed++;
    }
    DecideRuns(tables, WidestLanes(), seeds, decisions);
    benchmark::DoNotOptimize(decisions.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(seeds.size()));
  state.SetLabel("lanes " + std::string(NameOf(WidestLanes())));
}
BENCHMARK(BM_CountedRunsOnThreads)->Threads(1)->Threads(5)->UseRealTime();

// The machine's floor for the counted run: its draws, multiply-adds,
// divisions and square roots in the widest lanes this processor has, over
// numbers already at hand, with nothing looked up, rounded, checked or
// counted (see LaneFloor.h). No counted run can be faster; items are runs.
void BM_HeadlessFloor(benchmark::State& state) {
  bench::FloorTerms terms{};
  for (int h = 0; h < CarrierCount; ++h) {
    for (int i = 0; i < 42; ++i) {
      terms.cosKt[h][i] = std::cos(0.1 * h + 0.01 * i);
      terms.sinKt[h][i] = std::sin(0.1 * h + 0.01 * i);
    }
  }
  std::vector<std::uint64_t> seeds(1024);
  std::uint64_t seed = Seed;
  double sink = 0.0;
  for (auto _ : state) {
    for (std::uint64_t& s : seeds) {
      s = seed++;
    }
    sink += bench::FloorRuns(WidestLanes(), terms, seeds);
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(seeds.size()));
  state.SetLabel("lanes " + std::string(NameOf(WidestLanes())));
}
BENCHMARK(BM_HeadlessFloor);

// Making the tables of one settings point.
void BM_MakeRunTables(benchmark::State& state) {
  for (auto _ : state) {
    const RunTables tables(SampleSettings());
    benchmark::DoNotOptimize(&tables);
  }
}
BENCHMARK(BM_MakeRunTables);

// The angles of one frame's clock terms, the bulk of what the tables take
// sines and cosines of.
std::vector<Real> ClockAngles() {
  std::vector<Real> angles;
  SampleClock clock;
  StartSampleClock(clock);
  ForEachClockAngle(clock, [&angles](int, int, Real kt) { angles.push_back(kt); });
  return angles;
}

// One sine and cosine pair of the run's own, per angle.
void BM_SinCos(benchmark::State& state) {
  const std::vector<Real> angles = ClockAngles();
  for (auto _ : state) {
    for (const Real angle : angles) {
      benchmark::DoNotOptimize(SinCos(angle));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(angles.size()));
}
BENCHMARK(BM_SinCos);

// The same from the C library, for comparison.
void BM_LibmSinCos(benchmark::State& state) {
  const std::vector<Real> angles = ClockAngles();
  for (auto _ : state) {
    for (const Real angle : angles) {
      benchmark::DoNotOptimize(std::sin(angle));
      benchmark::DoNotOptimize(std::cos(angle));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(angles.size()));
}
BENCHMARK(BM_LibmSinCos);

void BM_WholeRunInMemory(benchmark::State& state) {
  RunWholePicture<RunObserver>(state);
}
BENCHMARK(BM_WholeRunInMemory);

// The same run with every value recorded, as the tool runs it.
void BM_WholeRunRecorded(benchmark::State& state) {
  RunWholePicture<RunRecorder>(state);
}
BENCHMARK(BM_WholeRunRecorded);

// One recorded run without its picture, on the point's shared tables: what
// the Python module's runs() makes of each seed; also on five and six
// threads at once, each its own runs, for the rate of many cores; items
// are runs of all threads.
void BM_HeadlessRunRecorded(benchmark::State& state) {
  const RunTables tables(SampleSettings());
  std::uint64_t seed = Seed;
  for (auto _ : state) {
    RunRecorder recorder;
    SimulateSeededRun(tables, seed++, recorder);
    benchmark::DoNotOptimize(recorder.Frames().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeadlessRunRecorded)->Threads(1)->Threads(5)->Threads(6)->UseRealTime();

// One whole run recorded from its settings and seed, its tables made for
// it: what the snapshot, the web page and the Python module's run() make of
// a seed, without the picture.
void BM_RecordSeededRun(benchmark::State& state) {
  const Settings settings = SampleSettings();
  std::uint64_t seed = Seed;
  for (auto _ : state) {
    const RecordedRun recorded = RecordSeededRun(settings, seed++);
    benchmark::DoNotOptimize(recorded.recorder.Frames().data());
  }
}
BENCHMARK(BM_RecordSeededRun);

// What the tool writes, from a completed run.
struct CompletedRun {
  CompletedRun() : drawn(DrawSeededRun(SampleSettings(), Seed)) {}

  DrawnRun drawn;
};

void BM_EncodePng(benchmark::State& state) {
  const CompletedRun completed;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto png = EncodePng(completed.drawn.screen);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePng);

void BM_SnapshotJson(benchmark::State& state) {
  const CompletedRun completed;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text =
        SnapshotJson(Seed, completed.drawn.settings, completed.drawn.recorder.Frames());
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotJson);

}  // namespace
}  // namespace veldran
