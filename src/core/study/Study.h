#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "run/ModelVariant.h"
#include "settings/SettingRules.h"
#include "settings/Settings.h"
#include "statistics/PointRun.h"

namespace veldran {

// Runs are counted in blocks of this many, in index order. A point stops
// only at the end of a block, so where it stops does not depend on how the
// blocks were shared out.
inline constexpr std::uint64_t BlockRuns = 1024;

// One setting run through a list of values, NAME=LIST as given.
struct Sweep {
  const SettingRule* rule = nullptr;
  std::vector<std::int16_t> values;
  std::string text;
};

// What a study takes unless told otherwise: the most runs a point takes,
// the error marks that stop it, and the seed all runs derive from.
inline constexpr std::uint64_t DefaultRuns = 1'000'000;
inline constexpr std::uint64_t DefaultMinErrors = 100;
inline constexpr std::uint64_t DefaultSeed = 1;
// The rate at which --explain gives each step's loss in dB.
inline constexpr double DefaultExplainAt = 1e-2;

// The most runs a point can take: its decisions, 36 a run, are counted in
// 64 bits, and so are its runs rounded up to whole blocks.
inline constexpr std::uint64_t MostRuns = std::numeric_limits<std::uint64_t>::max() / 36;
// The most shards a study can be split into.
inline constexpr std::uint64_t MostShards = 65536;
// The most threads a study, or any other work of many runs, is counted on.
inline constexpr unsigned MostThreads = 1024;

// Everything that decides a result: the base point, the sweeps that make
// the grid of points from it, how many runs a point may take and when it
// may stop, the seed all runs derive from, and the model counted: the
// modem's own or a variant, or the chain of five models (--explain) with
// the rate of its losses. How many threads or shards do the work is no
// part of it.
struct Study {
  Settings base;
  std::vector<std::string> setTexts;  // the --set texts, as given
  std::vector<Sweep> sweeps;
  std::uint64_t runs = DefaultRuns;
  std::uint64_t minErrors = DefaultMinErrors;  // 0: every point takes all its runs
  std::uint64_t seed = DefaultSeed;
  ModelVariant variant;
  bool explain = false;
  double explainAt = DefaultExplainAt;

  CountedModel Model() const { return {variant, explain}; }

  // The points of the grid. The first sweep varies fastest, so consecutive
  // points with the other settings equal form one curve against it.
  std::size_t PointCount() const;
  Settings PointSettings(std::size_t point) const;

  std::uint64_t BlockCount() const;
  std::uint64_t RunsInBlock(std::uint64_t block) const;
};

// About how much memory counting a study's share and writing its files
// takes, in bytes: the process itself, each point's result (with the chain
// when it is explained), and for a part that keeps every block of its share
// (no stop rule) those blocks too. Where the stop rule may end a point
// early, one block a point is assumed. The files are written a piece at a
// time and add nothing that grows with the grid.
double MemoryNeeded(const Study& study, const struct Shard& shard);

// A point's memory, as MemoryNeeded counts it.
double MemoryPerPointOf(const Study& study);

// The memory of a count, as measured (peak resident size with every file
// written, over grids of 3,600 to 32,400 points): the process 5.5 MiB,
// a point 1.7 to 2.2 KiB, 2.7 to 3.0 KiB explained, a block kept in a part
// 0.3 to 0.5 KiB; each rounded up, so that the estimate is at most 1.5
// times the peak and a grid that fits is not refused.
inline constexpr double MemoryOfTheProcess = 6 * 1024 * 1024;
inline constexpr double MemoryPerPoint = 2.25 * 1024;
inline constexpr double MemoryPerExplainedPoint = 3.25 * 1024;
inline constexpr double MemoryPerKeptBlock = 640;

// Two sweeps of the same setting, or nothing wrong.
std::optional<std::string> RepeatedSweep(const std::vector<Sweep>& sweeps);

// How a study differs from another in what decides the result ("its seed
// 7, not 1"), or nothing when they give the same result.
std::optional<std::string> StudyDifference(const Study& study, const Study& other);

// A share of every point's blocks: shard I of N takes the blocks whose
// number leaves the remainder I - 1 when divided by N.
//
// A shard asked for (--shard I/N) is counted as a part to be merged, with
// every block's counts kept, even the one shard of 1/1; only a study run
// without --shard is whole.
struct Shard {
  std::uint64_t index = 1;  // 1 ... count
  std::uint64_t count = 1;
  bool part = false;  // counted to be merged, even as the one shard of one

  bool Whole() const { return count == 1 && !part; }
  bool Owns(std::uint64_t block) const { return block % count == index - 1; }
  std::uint64_t FirstBlock() const { return index - 1; }
  // The number of the share's blocks among blocks 0 ... total - 1.
  std::uint64_t BlocksOf(std::uint64_t total) const;
  // The runs of the share's blocks of every point of the study: no block is
  // visited, so a share of any size takes no time to size up.
  std::uint64_t RunsOf(const Study& study) const;

  friend bool operator==(const Shard&, const Shard&) = default;
};

// The seven settings as the --set arguments that give them, in file order:
// "--set PhaseMode=1 --set Modulate=1 ...".
std::string SetArgumentsOf(const Settings& settings);

}  // namespace veldran
