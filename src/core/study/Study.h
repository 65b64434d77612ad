#pragma once

#include <cstdint>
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

// Two sweeps of the same setting, or nothing wrong.
std::optional<std::string> RepeatedSweep(const std::vector<Sweep>& sweeps);

// How a study differs from another in what decides the result ("its seed
// 7, not 1"), or nothing when they give the same result.
std::optional<std::string> StudyDifference(const Study& study, const Study& other);

// A share of every point's blocks: shard I of N takes the blocks whose
// number leaves the remainder I - 1 when divided by N.
struct Shard {
  std::uint64_t index = 1;  // 1 ... count
  std::uint64_t count = 1;

  bool Whole() const { return count == 1; }
  bool Owns(std::uint64_t block) const { return block % count == index - 1; }
  std::uint64_t FirstBlock() const { return index - 1; }
  // The number of the share's blocks among blocks 0 ... total - 1.
  std::uint64_t BlocksOf(std::uint64_t total) const;

  friend bool operator==(const Shard&, const Shard&) = default;
};

// The seven settings as the --set arguments that give them, in file order:
// "--set PhaseMode=1 --set Modulate=1 ...".
std::string SetArgumentsOf(const Settings& settings);

}  // namespace veldran
