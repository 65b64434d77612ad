#include "settings/ParseSettingNumber.h"

namespace veldran {

namespace {

// Only the ASCII digits count, whatever the locale says.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::int16_t DigitValue(char c) {
  return static_cast<std::int16_t>(c - '0');
}

}  // namespace

std::optional<std::int16_t> ParseSettingNumber(std::string_view line) {
  if (line.empty() || !IsDigit(line[0])) {
    return std::nullopt;
  }
  if (line.size() >= 2 && IsDigit(line[1])) {
    return static_cast<std::int16_t>(10 * DigitValue(line[0]) + DigitValue(line[1]));
  }
  return DigitValue(line[0]);
}

}  // namespace veldran
