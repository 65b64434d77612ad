/*
 * Reads sweeps and shards from their text and defines how a study is cut up: into points, one for
 * each combination of swept values, and into blocks of runs within a point. Points and blocks are
 * plain numbers from zero, and settings or sizes are worked out from the number when needed. The
 * order of sweeps and values therefore fixes what a point number means, and StudyDifference
 * compares that order too.
 */
#include "stats/Study.h"

#include <algorithm>
#include <charconv>

#include "statistics/SweepList.h"

namespace veldran {

namespace {

// 'text', built up in place: a literal added in front of a temporary string
// draws a false alarm from GCC 12's -Wrestrict when optimising.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += "'";
  return quoted;
}

}  // namespace

std::variant<Sweep, std::string> ParseSweep(std::string_view text) {
  const std::string quoted = Quoted(text);
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) {
    return quoted + " is not NAME=LIST";
  }
  const std::string_view name = text.substr(0, equals);
  Sweep sweep;
  sweep.text = std::string(text);
  sweep.rule = FindSettingRule(name);
  if (sweep.rule == nullptr) {
    return quoted + ": no setting is called '" + std::string(name) + "' (the settings are " +
           SettingNameList() + ")";
  }
  const SweepList list = ParseSweepList(text.substr(equals + 1));
  if (!list.Ok()) {
    return quoted + ": " + list.error;
  }
  for (const int value : list.values) {
    const auto setting = static_cast<std::int16_t>(value);
    // One refused value refuses the whole sweep; no shortened list comes back.
    if (auto refusal = RefusalOf(*sweep.rule, setting)) {
      return quoted + ": " + *refusal;
    }
    sweep.values.push_back(setting);
  }
  return sweep;
}

std::optional<std::string> RepeatedSweep(const std::vector<Sweep>& sweeps) {
  // Each sweep is held against the earlier ones. A repeated setting would make PointSettings
  // overwrite the first sweep's value with the second's, giving points whose names and settings
  // repeat. Rules are compared by address, so both sweeps must point into the same rule table.
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (sweeps[i].rule == sweeps[j].rule) {
        return "'" + sweeps[i].text + "': " + std::string(sweeps[i].rule->name) +
               " is swept twice (also by '" + sweeps[j].text + "')";
      }
    }
  }
  return std::nullopt;
}

std::size_t Study::PointCount() const {
  // Starting at one gives a study without sweeps its single point, the base itself.
  std::size_t count = 1;
  for (const Sweep& sweep : sweeps) {
    count *= sweep.values.size();
  }
  return count;
}

// Reads the point number as digits, the first sweep changing fastest. With sweeps of 3 and 2
// values, point 4 takes value 4 % 3 = 1 of the first, then 4 / 3 = 1 is left and picks value 1 of
// the second. The point must be below PointCount: number 6 would wrap round to the settings of
// point 0. No sweep may be empty, as its size is the divisor.
Settings Study::PointSettings(std::size_t point) const {
  Settings settings = base;
  for (const Sweep& sweep : sweeps) {
    const std::size_t n = sweep.values.size();
    settings.*(sweep.rule->field) = sweep.values[point % n];
    point /= n;
  }
  return settings;
}

std::uint64_t Study::BlockCount() const {
  // Rounded up, so one run more than a full block makes two blocks, and zero runs make none.
  return (runs + BlockRuns - 1) / BlockRuns;
}

// The last block holds what is left over. The block must be below BlockCount, or the unsigned
// subtraction wraps and a full block is reported.
std::uint64_t Study::RunsInBlock(std::uint64_t block) const {
  return std::min(BlockRuns, runs - block * BlockRuns);
}

namespace {

std::string SettingsText(const Settings& settings) {
  std::string text;
  for (const SettingRule& rule : SettingRules) {
    text += text.empty() ? "" : " ";
    text += std::string(rule.name) + "=" + std::to_string(settings.*(rule.field));
  }
  return text;
}

std::string SweepsText(const std::vector<Sweep>& sweeps) {
  std::string text;
  for (const Sweep& sweep : sweeps) {
    text += text.empty() ? "" : " ";
    text += std::string(sweep.rule->name) + "=";
    for (std::size_t i = 0; i < sweep.values.size(); ++i) {
      text += i == 0 ? "" : ",";
      text += std::to_string(sweep.values[i]);
    }
  }
  return text.empty() ? "none" : text;
}

// The spelling of a sweep is not compared, only its rule and values, in order: the same sweeps in
// another order number the points differently.
bool SameSweeps(const std::vector<Sweep>& a, const std::vector<Sweep>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Sweep& x, const Sweep& y) {
    return x.rule == y.rule && x.values == y.values;
  });
}

std::string Differs(const std::string& what, const std::string& value, const std::string& other) {
  return "its " + what + " " + value + ", not " + other;
}

}  // namespace

// Names the first difference found and looks no further.
std::optional<std::string> StudyDifference(const Study& study, const Study& other) {
  if (!(study.base == other.base)) {
    return Differs("base point", SettingsText(study.base), SettingsText(other.base));
  }
  if (!SameSweeps(study.sweeps, other.sweeps)) {
    return Differs("sweep", SweepsText(study.sweeps), SweepsText(other.sweeps));
  }
  if (study.seed != other.seed) {
    return Differs("seed", std::to_string(study.seed), std::to_string(other.seed));
  }
  if (study.runs != other.runs) {
    return Differs("runs", std::to_string(study.runs), std::to_string(other.runs));
  }
  if (study.minErrors != other.minErrors) {
    return Differs("min-errors", std::to_string(study.minErrors), std::to_string(other.minErrors));
  }
  return std::nullopt;
}

// Counts the blocks FirstBlock, FirstBlock + count and so on that lie below the total. With a
// total of 10, a first block of 2 and a count of 4 this is (8 + 3) / 4 = 2, for blocks 2 and 6.
// The comparison keeps the unsigned subtraction from wrapping when the share is empty.
std::uint64_t Shard::BlocksOf(std::uint64_t total) const {
  return total > FirstBlock() ? (total - FirstBlock() + count - 1) / count : 0;
}

namespace {

std::optional<std::uint64_t> Decimal(std::string_view text) {
  std::uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  // Nothing but digits may stand here, so "", "+3" and "3x" are refused; a number too large for 64
  // bits is caught by the error from from_chars.
  const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == text.npos;
  if (!digitsOnly || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::variant<Shard, std::string> ParseShard(std::string_view text) {
  const auto slash = text.find('/');
  const std::string refusal = Quoted(text) + " is not I/N with 1 <= I <= N (shard I of N shards)";
  if (slash == std::string_view::npos) {
    return refusal;
  }
  const auto index = Decimal(text.substr(0, slash));
  const auto count = Decimal(text.substr(slash + 1));
  // An index from 1 to the count also rules out a count of zero, by which BlocksOf would divide.
  if (!index || !count || *index < 1 || *index > *count) {
    return refusal;
  }
  return Shard{*index, *count};
}

std::string SetArgumentsOf(const Settings& settings) {
  std::string text;
  for (const SettingRule& rule : SettingRules) {
    text += text.empty() ? "" : " ";
    text += "--set " + std::string(rule.name) + "=" + std::to_string(settings.*(rule.field));
  }
  return text;
}

}  // namespace veldran
