// How often the 95 % intervals cover the true rate: many studies of one
// point, each of its own seed, each giving the point's plain Wilson
// interval and the interval with the runs as clusters, and the same of
// every carrier's total (over its frames) and every frame's (over the
// carriers); the true rate is that of all the studies' runs together,
// whose own error is the studies' error over the square root of their
// number. Not a test: a measurement, whose figures the man page states.
//
//   interval_coverage [REPETITIONS [RUNS]]   (defaults 4000 and 2048)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "pool/StudyPool.h"
#include "settings/SampleSettings.h"
#include "statistics/DesignEffect.h"
#include "statistics/PointRun.h"
#include "statistics/RunSeed.h"
#include "study/StudyResult.h"

namespace veldran {
namespace {

struct Point {
  const char* name;
  Settings settings;
};

// A total of one study: its counts and both intervals.
struct Total {
  ClusterCounts clusters;
  ProportionInterval plain;
  ProportionInterval cluster;
};

Total TotalOf(const ClusterCounts& clusters) {
  return {clusters, WilsonInterval(clusters.errors, clusters.decided), ClusterInterval(clusters)};
}

// One study's totals: the point's, then each carrier's, then each frame's.
std::vector<Total> StudyTotals(const PointRun& point, std::uint64_t seed, std::uint64_t runs) {
  std::vector<std::uint64_t> seeds(runs);
  for (std::uint64_t i = 0; i < runs; ++i) {
    seeds[i] = SeedOfRun(seed, i);
  }
  RunsCounted counted;
  std::vector<std::uint8_t> marks(runs);
  point.CountRuns(seeds, counted, marks);
  std::uint64_t squares = 0;
  for (const std::uint8_t e : marks) {
    squares += std::uint64_t{e} * e;
  }
  std::vector<Total> totals;
  const DecisionTotals all = TotalsOf(counted.counts);
  totals.push_back(TotalOf({runs, all.decided, all.errors, squares}));
  for (std::int16_t h = 1; h <= CarrierCount; ++h) {
    const DecisionTotals carrier = CarrierTotals(counted.counts, h);
    totals.push_back(TotalOf({runs, carrier.decided, carrier.errors,
                              counted.partSquares.carrier[static_cast<std::size_t>(h - 1)]}));
  }
  for (std::int16_t f = FirstDecidedFrame; f <= FrameCount; ++f) {
    const DecisionTotals frame = FrameTotals(counted.counts, f);
    totals.push_back(
        TotalOf({runs, frame.decided, frame.errors,
                 counted.partSquares.frame[static_cast<std::size_t>(f - FirstDecidedFrame)]}));
  }
  return totals;
}

bool Covers(const ProportionInterval& interval, double rate) {
  return interval.low <= rate && rate <= interval.high;
}

void Measure(const Point& point, std::size_t repetitions, std::uint64_t runs) {
  const PointRun run(point.settings);
  std::vector<std::vector<Total>> studies(repetitions);
  const auto started = std::chrono::steady_clock::now();
  ForEachItem(
      repetitions, 15, 4, [&](std::size_t r) { studies[r] = StudyTotals(run, 100001 + r, runs); },
      std::chrono::milliseconds(500), [] { return true; });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::size_t parts = studies.front().size();
  std::printf("%s: %zu studies of %llu runs (%.1f s)\n", point.name, repetitions,
              static_cast<unsigned long long>(runs), seconds);
  for (std::size_t part = 0; part < parts; ++part) {
    double errors = 0;
    double decided = 0;
    double deff = 0;
    int measured = 0;
    for (const auto& study : studies) {
      errors += static_cast<double>(study[part].clusters.errors);
      decided += static_cast<double>(study[part].clusters.decided);
      if (const auto effect = DesignEffect(study[part].clusters)) {
        deff += *effect;
        ++measured;
      }
    }
    if (decided == 0) {
      continue;
    }
    const double truth = errors / decided;
    std::size_t plain = 0;
    std::size_t cluster = 0;
    for (const auto& study : studies) {
      plain += Covers(study[part].plain, truth) ? 1 : 0;
      cluster += Covers(study[part].cluster, truth) ? 1 : 0;
    }
    const std::string name =
        part == 0 ? "point"
        : part <= CarrierCount
            ? "carrier k" + std::to_string(HarmonicOf(static_cast<std::int16_t>(part)))
            : "frame " + std::to_string(part - CarrierCount + 1);
    std::printf("  %-12s rate %.4e  mean deff %.2f  plain %.1f %%  cluster %.1f %%\n", name.c_str(),
                truth, measured > 0 ? deff / measured : 0.0,
                100.0 * static_cast<double>(plain) / static_cast<double>(repetitions),
                100.0 * static_cast<double>(cluster) / static_cast<double>(repetitions));
  }
}

}  // namespace
}  // namespace veldran

int main(int argc, char** argv) {
  using namespace veldran;
  const std::size_t repetitions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4000;
  const std::uint64_t runs = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2048;
  Settings sample = SampleSettings();  // M = 4 at NoiseLevel 20, window from 10
  Settings solo = SampleSettings();
  solo.PskOrder = 2;
  solo.SoloHarmonic = 7;
  solo.NoiseLevel = 30;
  Settings late = SampleSettings();
  late.PskOrder = 8;
  late.NoiseLevel = 5;
  late.WindowStart = 33;
  for (const Point& point : {Point{"the sample settings (M = 4, NoiseLevel 20)", sample},
                             Point{"M = 2, SoloHarmonic 7, NoiseLevel 30", solo},
                             Point{"M = 8, NoiseLevel 5, WindowStart 33", late}}) {
    Measure(point, repetitions, runs);
  }
  return 0;
}
