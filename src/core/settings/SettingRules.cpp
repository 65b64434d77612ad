/*
 * Holds the table of settings that command-line assignments and the settings-file reader both
 * consult. ParseSettingAssignment splits its text at the first '=', looks up the name, turns the
 * digits into a number and hands that to RefusalOf, which applies the rule's own test. The first
 * step that fails supplies the message. On success the rule and value are returned for the caller
 * to apply; no Settings object is changed here.
 */
#include "settings/SettingRules.h"

namespace veldran {

// Keep the lines ascending, since SettingsReader walks this table by index as its line number
// grows. The tests set mostly upper bounds and rely on negatives being turned away beforehand.
const std::array<SettingRule, 7> SettingRules = {{
    {"PhaseMode", 20, &Settings::PhaseMode, [](std::int16_t v) { return v <= 3; }, "0 to 3"},
    {"Modulate", 26, &Settings::Modulate, [](std::int16_t v) { return v <= 1; }, "0 or 1"},
    {"PskOrder", 33, &Settings::PskOrder, [](std::int16_t v) { return v == 2 || v == 4 || v == 8; },
     "2, 4 or 8"},
    {"RandomSymbols", 43, &Settings::RandomSymbols, [](std::int16_t v) { return v <= 1; },
     "0 or 1"},
    {"SoloHarmonic", 52, &Settings::SoloHarmonic,
     [](std::int16_t v) { return v == 0 || (v % 2 != 0 && v >= 7 && v <= 29); },
     "0 or an odd number from 7 to 29"},
    {"NoiseLevel", 56, &Settings::NoiseLevel, [](std::int16_t) { return true; }, "0 to 99"},
    {"WindowStart", 61, &Settings::WindowStart, [](std::int16_t v) { return v <= 35; }, "0 to 35"},
}};

const SettingRule* FindSettingRule(std::string_view name) {
  for (const SettingRule& rule : SettingRules) {
    if (rule.name == name) {
      return &rule;
    }
  }
  return nullptr;
}

std::optional<std::string> RefusalOf(const SettingRule& rule, std::int64_t value) {
  // The range check must precede the cast: 65537 would typically wrap to 1 in 16 bits and pass as
  // Modulate.
  if (value >= 0 && value <= 99 && rule.accepts(static_cast<std::int16_t>(value))) {
    return std::nullopt;
  }
  return std::string(rule.name) + " cannot be " + std::to_string(value) + ": it takes " +
         std::string(rule.accepted);
}

std::string SettingNameList() {
  std::string names;
  for (const SettingRule& rule : SettingRules) {
    names += names.empty() ? "" : ", ";
    names += rule.name;
  }
  return names;
}

namespace {

// One or two decimal digits and nothing else: a command line has no use for
// the file's habit of reading "100" as 10.
std::optional<std::int16_t> ParseValue(std::string_view text) {
  // Two digits at most keep the result within 0 to 99, so the arithmetic below cannot overflow.
  if (text.empty() || text.size() > 2) {
    return std::nullopt;
  }
  std::int16_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = static_cast<std::int16_t>(10 * value + (c - '0'));
  }
  return value;
}

}  // namespace

std::variant<SettingAssignment, std::string> ParseSettingAssignment(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text).push_back('\'');
  // Later '=' signs stay in the value, so "NoiseLevel=5=6" is refused for its digits.
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) {
    return quoted + " is not NAME=VALUE";
  }
  const std::string_view name = text.substr(0, equals);
  const SettingRule* rule = FindSettingRule(name);
  if (rule == nullptr) {
    return quoted + ": no setting is called '" + std::string(name) + "' (the settings are " +
           SettingNameList() + ")";
  }
  const auto value = ParseValue(text.substr(equals + 1));
  if (!value) {
    return quoted + ": " + std::string(rule->name) + " takes " + std::string(rule->accepted) +
           ", written as one or two digits";
  }
  if (auto refusal = RefusalOf(*rule, *value)) {
    return quoted + ": " + *refusal;
  }
  return SettingAssignment{rule, *value};
}

}  // namespace veldran
