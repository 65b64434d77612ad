/*
 * Walks the sample line by line, counting from 1, and writes a new line wherever a setting rule
 * claims that number, copying the others unchanged.
 */
#include "web/SettingsFileText.h"

#include "settings/SettingRules.h"

namespace veldran {

namespace {

// "4  PskOrder", "20 NoiseLevel": the value in the first two columns.
std::string ValueLine(const SettingRule& rule, const Settings& settings) {
  std::string value = std::to_string(settings.*(rule.field));
  // Values must fit two characters, since resize cuts as well as pads: 4 becomes "4 ", but 100
  // would become "10".
  value.resize(2, ' ');
  return value + " " + std::string(rule.name);
}

const SettingRule* RuleOnLine(int line) {
  for (const SettingRule& rule : SettingRules) {
    if (rule.line == line) {
      return &rule;
    }
  }
  return nullptr;
}

}  // namespace

std::string SettingsFileText(std::string_view sample, const Settings& settings) {
  std::string text;
  int line = 1;
  std::size_t start = 0;
  while (start < sample.size()) {
    std::size_t end = sample.find('\n', start);
    // Steps past the newline so a copied line keeps its ending; an unterminated last line runs to
    // the end.
    end = end == std::string_view::npos ? sample.size() : end + 1;
    const std::string_view whole = sample.substr(start, end - start);
    if (const SettingRule* rule = RuleOnLine(line)) {
      const bool crlf = whole.ends_with("\r\n");
      text += ValueLine(*rule, settings) + (crlf ? "\r\n" : "\n");
    } else {
      text += whole;
    }
    start = end;
    ++line;
  }
  return text;
}

}  // namespace veldran
