// Fuzzes the parsers of the command line's values: the first byte chooses
// the parser (seed, shard, sweep, NAME=VALUE), the rest is the text. Each
// parser must accept exactly the texts a plain reading of its rule accepts,
// give the value that reading gives, and refuse everything else with a
// message instead of a crash. Anything else stops the fuzzer with a trap.
#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "options/RunOptions.h"
#include "settings/SettingRules.h"
#include "study/SweepText.h"

namespace veldran {

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A decimal number read digit by digit, or nothing past `most`.
std::optional<std::uint64_t> PlainDecimal(std::string_view text, std::uint64_t most) {
  if (!AllDigits(text)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (most - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

void CheckSeed(std::string_view text) {
  const std::optional<std::uint64_t> expected = PlainDecimal(text, UINT64_MAX);
  try {
    const std::uint64_t seed = ParseSeed("--seed", std::string(text));
    Require(expected == seed);
  } catch (const CLI::ValidationError&) {
    Require(!expected);
  }
}

void CheckShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  std::optional<Shard> expected;
  if (slash != std::string_view::npos) {
    const auto index = PlainDecimal(text.substr(0, slash), UINT64_MAX);
    const auto count = PlainDecimal(text.substr(slash + 1), UINT64_MAX);
    if (index && count && *index >= 1 && *index <= *count && *count <= MostShards) {
      expected = Shard{*index, *count, true};
    }
  }
  const auto parsed = ParseShard(text);
  if (const auto* shard = std::get_if<Shard>(&parsed)) {
    Require(expected == *shard);
  } else {
    Require(!expected && !std::get<std::string>(parsed).empty());
  }
}

void CheckSweep(std::string_view text) {
  const auto parsed = ParseSweep(text);
  if (const auto* message = std::get_if<std::string>(&parsed)) {
    Require(!message->empty());
    return;
  }
  const Sweep& sweep = std::get<Sweep>(parsed);
  Require(sweep.rule != nullptr && !sweep.values.empty() && sweep.text == text);
  Require(text.substr(0, text.find('=')) == sweep.rule->name);
  std::string list = std::string(sweep.rule->name) + "=";
  for (std::size_t i = 0; i < sweep.values.size(); ++i) {
    Require(!RefusalOf(*sweep.rule, sweep.values[i]));
    for (std::size_t j = 0; j < i; ++j) {
      Require(sweep.values[i] != sweep.values[j]);
    }
    list += (i == 0 ? "" : ",") + std::to_string(sweep.values[i]);
  }
  // The same values written out as a list read back as they are.
  const auto again = ParseSweep(list);
  Require(std::holds_alternative<Sweep>(again) && std::get<Sweep>(again).values == sweep.values);
}

void CheckAssignment(std::string_view text) {
  const auto parsed = ParseSettingAssignment(text);
  const std::size_t equals = text.find('=');
  const SettingRule* rule =
      equals == std::string_view::npos ? nullptr : FindSettingRule(text.substr(0, equals));
  const std::string_view value = equals == std::string_view::npos ? "" : text.substr(equals + 1);
  const bool plain = rule != nullptr && AllDigits(value) && value.size() <= 2 &&
                     !RefusalOf(*rule, static_cast<std::int16_t>(*PlainDecimal(value, 99)));
  if (const auto* set = std::get_if<SettingAssignment>(&parsed)) {
    Require(plain && set->rule == rule &&
            static_cast<std::uint64_t>(set->value) == *PlainDecimal(value, 99));
  } else {
    Require(!plain && !std::get<std::string>(parsed).empty());
  }
}

}  // namespace

}  // namespace veldran

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      veldran::CheckSeed(text);
      break;
    case 1:
      veldran::CheckShard(text);
      break;
    case 2:
      veldran::CheckSweep(text);
      break;
    default:
      veldran::CheckAssignment(text);
      break;
  }
  return 0;
}
