#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "settings/Settings.h"

namespace veldran {

// One of the seven settings: its name, the line of the settings file that
// carries it, the field it fills, the test its value must pass and, for
// messages, the values it accepts in words.
struct SettingRule {
  std::string_view name;
  std::int16_t line;
  std::int16_t Settings::*field;
  bool (*accepts)(std::int16_t value);
  std::string_view accepted;
};

// The seven settings in the order their lines stand in the file.
extern const std::array<SettingRule, 7> SettingRules;

// The rule of the setting with this name (exactly as written above), if any.
const SettingRule* FindSettingRule(std::string_view name);

// One setting given a value outside the settings file, NAME=VALUE on a
// command line. The value is one or two decimal digits and passes the same
// test as in the file.
struct SettingAssignment {
  const SettingRule* rule = nullptr;
  std::int16_t value = 0;

  void ApplyTo(Settings& settings) const { settings.*(rule->field) = value; }
};

// NAME=VALUE read and checked, or a message that names what is wrong.
std::variant<SettingAssignment, std::string> ParseSettingAssignment(std::string_view text);

// A value for the named setting, checked as in the file; the message says
// what the setting accepts. Any integer may be asked about: one a front end
// was given need not fit the field.
std::optional<std::string> RefusalOf(const SettingRule& rule, std::int64_t value);

// The seven names, for help texts: "PhaseMode, Modulate, ...".
std::string SettingNameList();

}  // namespace veldran
