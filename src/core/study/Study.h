#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/SettingRules.h"
#include "settings/Settings.h"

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

// The most runs a point can take: its decisions, 36 a run, are counted in
// 64 bits, and so are its runs rounded up to whole blocks.
inline constexpr std::uint64_t MostRuns = std::numeric_limits<std::uint64_t>::max() / 36;
// The most shards a study can be split into.
inline constexpr std::uint64_t MostShards = 65536;
// The most threads a study, or any other work of many runs, is counted on.
inline constexpr unsigned MostThreads = 1024;

// Everything that decides a result: the base point, the sweeps that make
// the grid of points from it, how many runs a point may take and when it
// may stop, and the seed all runs derive from. How many threads or shards
// do the work is no part of it.
struct Study {
  Settings base;
  std::vector<std::string> setTexts;  // the --set texts, as given
  std::vector<Sweep> sweeps;
  std::uint64_t runs = DefaultRuns;
  std::uint64_t minErrors = DefaultMinErrors;  // 0: every point takes all its runs
  std::uint64_t seed = DefaultSeed;

  // The points of the grid. The first sweep varies fastest, so consecutive
  // points with the other settings equal form one curve against it.
  std::size_t PointCount() const;
  Settings PointSettings(std::size_t point) const;

  std::uint64_t BlockCount() const;
  std::uint64_t RunsInBlock(std::uint64_t block) const;
};

// About how much memory counting a study's share and writing its files
// takes, in bytes: each point's result and its part of the files, and for a
// part that keeps every block of its share (no stop rule) those blocks too.
// Where the stop rule may end a point early, one block a point is assumed.
double MemoryNeeded(const Study& study, const struct Shard& shard);

// The memory a point takes, as measured (98 KiB a point over a grid of
// 3,600 points), and a block kept in a part (12 KiB), each rounded up.
inline constexpr double MemoryPerPoint = 100 * 1024;
inline constexpr double MemoryPerKeptBlock = 16 * 1024;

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
