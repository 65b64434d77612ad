#include "study/SweepText.h"

#include <charconv>

#include "study/SweepList.h"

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
    if (auto refusal = RefusalOf(*sweep.rule, setting)) {
      return quoted + ": " + *refusal;
    }
    sweep.values.push_back(setting);
  }
  return sweep;
}

std::variant<Shard, std::string> ParseShard(std::string_view text) {
  const auto slash = text.find('/');
  const std::string refusal = Quoted(text) +
                              " is not I/N with 1 <= I <= N <= " + std::to_string(MostShards) +
                              " (shard I of N shards)";
  if (slash == std::string_view::npos) {
    return refusal;
  }
  const auto index = ParseDecimal(text.substr(0, slash));
  const auto count = ParseDecimal(text.substr(slash + 1));
  if (!index || !count || *index < 1 || *index > *count || *count > MostShards) {
    return refusal;
  }
  return Shard{*index, *count, true};
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
  std::uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == text.npos;
  if (!digitsOnly || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::variant<std::uint64_t, std::string> ParseCount(std::string_view name, std::string_view text,
                                                    std::uint64_t least, std::uint64_t most) {
  const std::string given(text);
  const std::optional<std::uint64_t> parsed = ParseDecimal(text);
  if (!parsed) {
    // A number of as many digits as the largest may still be past it: the
    // range is said.
    return "not an unsigned 64-bit decimal number: " + given + " (" + std::string(name) +
           " takes " + std::to_string(least) + " to " + std::to_string(most) + ")";
  }
  const std::uint64_t value = *parsed;
  if (value < least) {
    return "must be at least " + std::to_string(least) + ": " + given;
  }
  if (value > most) {
    return "must be at most " + std::to_string(most) + ": " + given;
  }
  return value;
}

}  // namespace veldran
