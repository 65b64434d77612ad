#include "settings/SampleSettings.h"

#include <stdexcept>

#include "settings/SettingRules.h"
#include "settings/SettingsReader.h"

namespace veldran {

namespace {

Settings ReadSample() {
  const SettingsVerdict verdict = ReadSettingsText(SampleSettingsText);
  if (!verdict.Accepted()) {
    throw std::logic_error("the built-in sample settings file is refused at line " +
                           std::to_string(verdict.failedLine));
  }
  return *verdict.settings;
}

// The offset of the first character of line `number` (from 1) in a text
// whose lines end in LF.
std::size_t LineStart(const std::string& text, int number) {
  std::size_t offset = 0;
  for (int line = 1; line < number; ++line) {
    offset = text.find('\n', offset);
    if (offset == std::string::npos) {
      throw std::logic_error("the sample settings file has fewer than " + std::to_string(number) +
                             " lines");
    }
    ++offset;
  }
  return offset;
}

}  // namespace

const Settings& SampleSettings() {
  static const Settings sample = ReadSample();
  return sample;
}

std::string SettingsFileText(const Settings& settings) {
  std::string text(SampleSettingsText);
  for (const SettingRule& rule : SettingRules) {
    // The reader takes the value from a line's first two characters: "7 "
    // or "29". Every value line of the sample has text after them.
    const std::int16_t value = settings.*(rule.field);
    std::string digits = std::to_string(value);
    digits.resize(2, ' ');
    text.replace(LineStart(text, rule.line), 2, digits);
  }
  return text;
}

}  // namespace veldran
