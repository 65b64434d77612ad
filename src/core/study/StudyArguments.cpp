/*
 * Turns the argument texts of a study into a checked StudyRequest, or into one sentence saying why
 * not. BuildStudy hands an empty request to Refused, which runs the Take functions in a fixed
 * order; each fills its part and returns nothing, or returns a refusal that ends the work. An
 * argument left out keeps the default already in the request. The memory check comes last because
 * it needs the finished study and shard.
 */
#include "study/StudyArguments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "settings/SettingRules.h"
#include "study/SweepText.h"

namespace veldran {

namespace {

constexpr std::uint64_t NoBound = std::numeric_limits<std::uint64_t>::max();

// The one wording of every refusal: the argument as the front end names it,
// then what is wrong with it.
std::string Refusal(std::string_view name, std::string_view problem) {
  std::string text(name);
  text += ": ";
  text += problem;
  return text;
}

// A count that may be left out: its default then.
std::optional<std::string> TakeCount(std::string_view name, const std::optional<std::string>& text,
                                     std::uint64_t least, std::uint64_t most,
                                     std::uint64_t& value) {
  // The value is not touched here, so the caller must pass one that already holds the default.
  if (!text) {
    return std::nullopt;
  }
  auto parsed = ParseCount(name, *text, least, most);
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    return Refusal(name, *problem);
  }
  value = std::get<std::uint64_t>(parsed);
  return std::nullopt;
}

// The base point: the settings given, changed by each --set in order; each
// --set is recorded as NAME=VALUE.
std::optional<std::string> TakeSettings(const StudyArguments& arguments, Study& study) {
  const std::string_view name = arguments.names.set;
  std::vector<const SettingRule*> given;
  // Without a settings file the start is a default Settings, which the check after the loop
  // requires the --set texts to replace in full.
  study.base = arguments.base.value_or(Settings{});
  for (const std::string& text : arguments.sets) {
    auto parsed = ParseSettingAssignment(text);
    if (auto* refusal = std::get_if<std::string>(&parsed)) {
      return Refusal(name, *refusal);
    }
    const SettingAssignment& set = std::get<SettingAssignment>(parsed);
    // Applied in the order given, so of two texts for the same setting the later one wins, though
    // both are recorded in setTexts.
    set.ApplyTo(study.base);
    study.setTexts.push_back(std::string(set.rule->name) + "=" + std::to_string(set.value));
    given.push_back(set.rule);
  }
  // A setting that nobody gave would otherwise keep its default unnoticed. Rules are matched by
  // address, so a repeated --set does no harm; the first one absent, in table order, is named.
  if (!arguments.base) {
    for (const SettingRule& rule : SettingRules) {
      if (std::find(given.begin(), given.end(), &rule) == given.end()) {
        return Refusal(name, "without a settings file all seven settings are needed, and " +
                                 std::string(rule.name) + " is not given");
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> TakeSweeps(const StudyArguments& arguments, Study& study) {
  for (const std::string& text : arguments.sweeps) {
    auto parsed = ParseSweep(text);
    if (auto* refusal = std::get_if<std::string>(&parsed)) {
      return Refusal(arguments.names.sweep, *refusal);
    }
    study.sweeps.push_back(std::get<Sweep>(std::move(parsed)));
  }
  // Repeats can only be looked for once the whole list is parsed. Two sweeps of one setting would
  // overwrite each other in PointSettings and yield duplicate points.
  if (auto repeated = RepeatedSweep(study.sweeps)) {
    return Refusal(arguments.names.sweep, *repeated);
  }
  return std::nullopt;
}

std::optional<std::string> TakeShard(const StudyArguments& arguments, Shard& shard) {
  if (!arguments.shard) {
    return std::nullopt;
  }
  auto parsed = ParseShard(*arguments.shard);
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    return Refusal(arguments.names.shard, *refusal);
  }
  shard = std::get<Shard>(parsed);
  return std::nullopt;
}

std::optional<std::string> TakeThreads(const StudyArguments& arguments, unsigned& threads) {
  if (!arguments.threads) {
    return std::nullopt;
  }
  auto parsed = ParseThreads(arguments.names.threads, *arguments.threads);
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    // ParseThreads has already put the argument's name in front, so the text is passed on without
    // a second Refusal.
    return std::move(*refusal);
  }
  threads = std::get<unsigned>(parsed);
  return std::nullopt;
}

// A model's name, checked by the model's own reader.
template <typename Model, typename Parse>
std::optional<std::string> TakeModel(std::string_view name, const std::optional<std::string>& text,
                                     Parse parse, Model& model) {
  if (!text) {
    return std::nullopt;
  }
  auto parsed = parse(*text);
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    return Refusal(name, *refusal);
  }
  model = std::get<Model>(parsed);
  return std::nullopt;
}

// A rate as a command line gives it: a decimal number, plain or with an
// exponent ("0.01", "1e-2"), strictly between 0 and 1.
std::optional<double> ParseRate(const std::string& text) {
  // The filter comes first because strtod alone would also take leading blanks, "inf", "nan" and
  // hexadecimal numbers.
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) {
    return std::nullopt;
  }
  char* end = nullptr;
  const double rate = std::strtod(text.c_str(), &end);
  // The whole text must have been read: "0.5.1" passes the filter, but strtod stops at the second
  // point. The bounds are strict, so "0", "1" and "-0.5" are refused.
  if (end != text.c_str() + text.size() || !(rate > 0.0 && rate < 1.0)) {
    return std::nullopt;
  }
  return rate;
}

std::optional<std::string> TakeModelArguments(const StudyArguments& arguments, Study& study) {
  const ArgumentNames& names = arguments.names;
  if (auto refusal =
          TakeModel(names.noise, arguments.noise, ParseNoiseModel, study.variant.noise)) {
    return refusal;
  }
  if (auto refusal = TakeModel(names.detector, arguments.detector, ParseDetectorModel,
                               study.variant.detector)) {
    return refusal;
  }
  study.explain = arguments.explain;
  // This has to follow both model arguments, since it looks at the variant they leave behind.
  // Naming the modem's own model explicitly passes, as only a variant that differs from it is
  // refused.
  if (study.explain && !study.variant.IsSpec()) {
    return Refusal(names.explain,
                   "counts its own five models, from the textbook to the modem's own: no " +
                       std::string(names.noise) + " or " + std::string(names.detector) +
                       " besides");
  }
  if (!arguments.explainAt) {
    return std::nullopt;
  }
  // A rate without --explain is refused rather than ignored, and before its text is parsed, so the
  // user hears first of the argument that is absent.
  if (!study.explain) {
    return Refusal(names.explainAt, "is the rate of " + std::string(names.explain) +
                                        "'s losses: give " + std::string(names.explain));
  }
  const std::optional<double> rate = ParseRate(*arguments.explainAt);
  if (!rate) {
    return Refusal(names.explainAt,
                   "must be a rate between 0 and 1, such as 0.01 or 1e-3: " + *arguments.explainAt);
  }
  study.explainAt = *rate;
  return std::nullopt;
}

// A grid whose count and files would take more than the memory limit.
std::optional<std::string> MemoryRefusal(const StudyRequest& request,
                                         const std::optional<MemoryLimit>& limit) {
  // The estimate depends on the number of points, on whether the study is explained and, for a
  // part, on the blocks kept. Without a limit no grid is refused, and one that needs exactly the
  // limit still passes.
  const double needed = MemoryNeeded(request.study, request.shard);
  if (!limit || needed <= static_cast<double>(limit->bytes)) {
    return std::nullopt;
  }
  return "the grid of " + std::to_string(request.study.PointCount()) + " points needs about " +
         SizeText(needed) + " to count and write (" + SizeText(MemoryPerPointOf(request.study)) +
         " a point), more than the " + SizeText(static_cast<double>(limit->bytes)) +
         " this process may take (" + limit->source + "); " + std::string(MemoryLimitVariable) +
         "=SIZE sets another limit";
}

std::optional<std::string> Refused(const StudyArguments& arguments, StudyRequest& request) {
  const ArgumentNames& names = arguments.names;
  Study& study = request.study;
  if (auto refusal = TakeSettings(arguments, study)) {
    return refusal;
  }
  if (auto refusal = TakeSweeps(arguments, study)) {
    return refusal;
  }
  // At least one run is required, so a study built here has at least one block; the upper bound
  // keeps the rounding in BlockCount within 64 bits.
  if (auto refusal = TakeCount(names.runs, arguments.runs, 1, MostRuns, study.runs)) {
    return refusal;
  }
  // Zero is allowed and means no stop rule, so every point takes all its runs.
  if (auto refusal = TakeCount(names.minErrors, arguments.minErrors, 0, NoBound, study.minErrors)) {
    return refusal;
  }
  if (auto refusal = TakeCount(names.seed, arguments.seed, 0, NoBound, study.seed)) {
    return refusal;
  }
  if (auto refusal = TakeModelArguments(arguments, study)) {
    return refusal;
  }
  if (auto refusal = TakeShard(arguments, request.shard)) {
    return refusal;
  }
  if (auto refusal = TakeThreads(arguments, request.threads)) {
    return refusal;
  }
  // Must stay last: sweeps, runs, minimum errors, explain and shard all enter the estimate.
  return MemoryRefusal(request, arguments.memoryLimit);
}

}  // namespace

// On a refusal the request may be half filled; it is dropped here and only the message leaves.
std::variant<StudyRequest, std::string> BuildStudy(const StudyArguments& arguments) {
  StudyRequest request;
  if (auto refusal = Refused(arguments, request)) {
    return std::move(*refusal);
  }
  return request;
}

std::variant<unsigned, std::string> ParseThreads(std::string_view name, std::string_view text) {
  // The upper bound of MostThreads is what lets the 64-bit count be cast to unsigned without loss.
  auto parsed = ParseCount(name, text, 1, MostThreads);
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    return Refusal(name, *problem);
  }
  return static_cast<unsigned>(std::get<std::uint64_t>(parsed));
}

std::string SizeText(double bytes) {
  const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t unit = 0;
  // Divides until the number is below 1024 or the units run out: 1536 becomes "1.5 KiB", and sizes
  // beyond the last unit stay in EiB with a larger number.
  while (bytes >= 1024 && unit + 1 < std::size(units)) {
    bytes /= 1024;
    ++unit;
  }
  char text[64];
  // Plain bytes are written without a decimal, as in "640 bytes"; larger units get one.
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

}  // namespace veldran
