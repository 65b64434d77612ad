#include "stats/StatsParts.h"

#include <algorithm>
#include <filesystem>

#include "files/InputFile.h"
#include "host/MemoryLimit.h"
#include "results/ResultJson.h"

namespace veldran {

namespace {

// What a part may be: a JSON object, of a size that its reading leaves
// within the memory limit: about PartReadingCost times its size, the text
// and the parsed document with its blocks kept as text (measured 3.6 for a
// whole result of 10,800 points and for a part of them).
constexpr std::uint64_t PartReadingCost = 4;

// What a merge keeps of each part once read, its blocks' counts, against
// the part's size (measured 3.5 over four parts of a grid of 10,800 points).
constexpr std::uint64_t PartHeldCost = 4;

std::variant<InputRules, std::string> PartRules() {
  InputRules rules;
  rules.refuseStart = [](std::string_view start) -> std::optional<std::string> {
    const std::size_t first = start.find_first_not_of(" \t\r\n");
    // A part never begins with StartBytes of blanks.
    if (first == std::string_view::npos || start[first] != '{') {
      return std::string("not JSON of a shard: it does not begin with {");
    }
    return std::nullopt;
  };
  const MemoryLimitFound found = FindMemoryLimit();
  if (!found.refusal.empty()) {
    return found.refusal;
  }
  if (found.limit) {
    rules.mostBytes = static_cast<std::size_t>(found.limit->bytes / PartReadingCost);
    rules.whyMostBytes = "more than a part can be here: reading one takes about " +
                         std::to_string(PartReadingCost) + " times its size, and the limit is " +
                         SizeText(static_cast<double>(found.limit->bytes)) + " (" +
                         found.limit->source + ")";
  }
  return rules;
}

std::string ShardText(const Shard& shard) {
  return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

// Counts of the shard asked for: a whole result for a whole study, the same
// shard's part for a shard.
std::optional<std::string> ShardMismatch(const Shard& read, const Shard& asked) {
  if (!read.part && asked.Whole()) {
    return std::nullopt;
  }
  if (!read.part) {
    return "a whole study's result, not the part of shard " + ShardText(asked);
  }
  if (asked.Whole()) {
    return "the part of shard " + ShardText(read) + ": give --shard " + ShardText(read);
  }
  if (read != asked) {
    return "the part of shard " + ShardText(read) + ", not of " + ShardText(asked);
  }
  return std::nullopt;
}

}  // namespace

PartText ReadPartText(const std::string& path) {
  const auto rules = PartRules();
  if (const auto* refusal = std::get_if<std::string>(&rules)) {
    return {{}, *refusal};
  }
  auto text = ReadInputFile(path, std::get<InputRules>(rules));
  if (const auto* failure = std::get_if<InputFailure>(&text)) {
    return {{}, "cannot read " + path + ": " + failure->reason};
  }
  return {std::get<std::string>(std::move(text)), {}};
}

std::optional<std::string> MergeMemoryRefusal(const std::vector<std::string>& paths) {
  const MemoryLimitFound found = FindMemoryLimit();
  if (!found.refusal.empty()) {
    return found.refusal;
  }
  if (!found.limit) {
    return std::nullopt;
  }
  std::uintmax_t total = 0;
  std::uintmax_t largest = 0;
  for (const std::string& path : paths) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      continue;  // its size is known once read, and held to the limit then
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) {
      total += size;
      largest = std::max(largest, size);
    }
  }
  const double needed = static_cast<double>(PartHeldCost) * static_cast<double>(total) +
                        static_cast<double>(PartReadingCost) * static_cast<double>(largest);
  if (needed <= static_cast<double>(found.limit->bytes)) {
    return std::nullopt;
  }
  return "the merge of " + std::to_string(paths.size()) +
         (paths.size() == 1 ? " part (" : " parts (") + SizeText(static_cast<double>(total)) +
         ", the largest " + SizeText(static_cast<double>(largest)) + ") needs about " +
         SizeText(needed) + ": the counts it keeps take about " + std::to_string(PartHeldCost) +
         " times the parts' size, and reading a part about " + std::to_string(PartReadingCost) +
         " times its own; more than the " + SizeText(static_cast<double>(found.limit->bytes)) +
         " this process may take (" + found.limit->source + "); " +
         std::string(MemoryLimitVariable) + "=SIZE sets another limit";
}

std::variant<StudyResult, std::string> ResumedCounts(const std::string& path, const Study& study,
                                                     const Shard& shard) {
  const PartText text = ReadPartText(path);
  if (!text.refusal.empty()) {
    return text.refusal;
  }
  auto counts = ReadCountsJson(text.text, VELDRAN_VERSION);
  if (const auto* refusal = std::get_if<std::string>(&counts)) {
    return "--resume " + path + ": " + *refusal;
  }
  StudyResult& resumed = std::get<StudyResult>(counts);
  if (auto mismatch = ShardMismatch(resumed.shard, shard)) {
    return "--resume " + path + ": " + *mismatch;
  }
  if (auto difference = StudyDifference(resumed.study, study)) {
    return "--resume " + path + ": another study's counts: " + *difference;
  }
  // The study as this command line gives it, which the outputs describe.
  resumed.study = study;
  return std::move(resumed);
}

}  // namespace veldran
