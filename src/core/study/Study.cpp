/*
 * Turns a study's description into the numbers its counting needs: the settings of each grid
 * point, the size of each block, a shard's part of the blocks and an estimate of memory. Nothing
 * is stored; each figure is worked out from the study's fields when asked for. It also words the
 * first difference between two studies and writes settings out as text.
 */
#include "study/Study.h"

#include <algorithm>
#include <cstdio>

namespace veldran {

std::optional<std::string> RepeatedSweep(const std::vector<Sweep>& sweeps) {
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

// Without sweeps the grid is the base point alone, hence the start at 1.
std::size_t Study::PointCount() const {
  std::size_t count = 1;
  for (const Sweep& sweep : sweeps) {
    count *= sweep.values.size();
  }
  return count;
}

// Reads the point number as digits, one per sweep, the first sweep's lowest. With sweeps of 3 and
// 2 values, point 5 gives 5 % 3 = 2, then 5 / 3 = 1, so the third value of the first and the
// second of the other.
Settings Study::PointSettings(std::size_t point) const {
  Settings settings = base;
  for (const Sweep& sweep : sweeps) {
    const std::size_t n = sweep.values.size();
    settings.*(sweep.rule->field) = sweep.values[point % n];
    point /= n;
  }
  return settings;
}

// Rounds up: 1024 runs make one block and 1500 make two, of 1024 and 476 runs. MostRuns keeps the
// addition from wrapping.
std::uint64_t Study::BlockCount() const {
  return (runs + BlockRuns - 1) / BlockRuns;
}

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

// The text as typed is left out, so two spellings of the same values count as equal.
bool SameSweeps(const std::vector<Sweep>& a, const std::vector<Sweep>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Sweep& x, const Sweep& y) {
    return x.rule == y.rule && x.values == y.values;
  });
}

std::string Differs(const std::string& what, const std::string& value, const std::string& other) {
  return "its " + what + " " + value + ", not " + other;
}

// The modem's own model by that name, a variant by what it changes.
std::string ModelText(const ModelVariant& variant) {
  return variant.IsSpec() ? "the modem's own" : VariantText(variant);
}

std::string ShortestRateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", rate);
  return text;
}

}  // namespace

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
  if (!(study.variant == other.variant)) {
    return Differs("model", ModelText(study.variant), ModelText(other.variant));
  }
  if (study.explain != other.explain) {
    return study.explain ? std::string("it explains its rates (--explain), not so")
                         : std::string("it does not explain its rates (no --explain), not so");
  }
  // The rate matters only when the rates are explained; the test above has already made sure that
  // both studies agree on that.
  if (study.explain && study.explainAt != other.explainAt) {
    return Differs("--explain-at", ShortestRateText(study.explainAt),
                   ShortestRateText(other.explainAt));
  }
  return std::nullopt;
}

// Rounds up over what follows the share's first block: of 10 blocks, shard 2 of 3 has (10 - 1 + 2)
// / 3 = 3, namely 1, 4 and 7. The comparison keeps the subtraction from wrapping.
std::uint64_t Shard::BlocksOf(std::uint64_t total) const {
  return total > FirstBlock() ? (total - FirstBlock() + count - 1) / count : 0;
}

double MemoryPerPointOf(const Study& study) {
  return study.explain ? MemoryPerExplainedPoint : MemoryPerPoint;
}

double MemoryNeeded(const Study& study, const Shard& shard) {
  const double points = static_cast<double>(study.PointCount());
  if (shard.Whole()) {
    return MemoryOfTheProcess + points * MemoryPerPointOf(study);
  }
  // With no stop rule the share's full block count is certain: 977 blocks split four ways give
  // shard 1 245 kept blocks a point.
  const std::uint64_t kept = study.minErrors == 0 ? shard.BlocksOf(study.BlockCount()) : 1;
  return MemoryOfTheProcess +
         points * (MemoryPerPointOf(study) + static_cast<double>(kept) * MemoryPerKeptBlock);
}

std::uint64_t Shard::RunsOf(const Study& study) const {
  const std::uint64_t blocks = study.BlockCount();
  if (blocks == 0) {
    return 0;
  }
  // Every block holds BlockRuns runs but the last, which may hold fewer.
  const std::uint64_t last = blocks - 1;
  // Only the owner of the last block has runs to take off. With 2500 runs the third block holds
  // 452 and lacks 572, so shard 1 of 2 has 2 * 1024 - 572 = 1476 runs a point.
  const std::uint64_t missing = Owns(last) ? BlockRuns - study.RunsInBlock(last) : 0;
  return BlocksOf(blocks) * BlockRuns - missing;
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
