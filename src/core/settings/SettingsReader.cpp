#include "settings/SettingsReader.h"

#include <array>

#include "settings/ParseSettingNumber.h"

namespace veldran {

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char CtrlZ = 26;

// A line that carries a value: its number, the field it fills and the test
// its value must pass.
struct ValueLine {
  std::int16_t number;
  std::int16_t Settings::*field;
  bool (*accepts)(std::int16_t value);
};

constexpr std::array<ValueLine, 7> ValueLines = {{
    {20, &Settings::PhaseMode, [](std::int16_t v) { return v <= 3; }},
    {26, &Settings::Modulate, [](std::int16_t v) { return v <= 1; }},
    {33, &Settings::PskOrder, [](std::int16_t v) { return v == 2 || v == 4 || v == 8; }},
    {43, &Settings::RandomSymbols, [](std::int16_t v) { return v <= 1; }},
    {52, &Settings::SoloHarmonic,
     [](std::int16_t v) { return v == 0 || (v % 2 != 0 && v >= 7 && v <= 29); }},
    {56, &Settings::NoiseLevel, [](std::int16_t) { return true; }},
    {61, &Settings::WindowStart, [](std::int16_t v) { return v <= 35; }},
}};

}  // namespace

bool SettingsReader::Feed(std::string_view piece) {
  for (const char c : piece) {
    if (Decided() || textEnded_) {
      break;
    }
    if (c == CtrlZ) {
      textEnded_ = true;
    } else if (c == CarriageReturn) {
      EndLine();
      afterCarriageReturn_ = true;
    } else if (c == LineFeed) {
      // A line feed right after a carriage return is part of that line end.
      if (!afterCarriageReturn_) {
        EndLine();
      }
      afterCarriageReturn_ = false;
    } else {
      if (headLength_ < 2) {
        head_[headLength_++] = c;
      }
      afterCarriageReturn_ = false;
    }
  }
  return Decided() || textEnded_;
}

SettingsVerdict SettingsReader::Finish() {
  // The unfinished last line counts as a line; every line after it is empty.
  while (!Decided()) {
    EndLine();
  }
  return *verdict_;
}

void SettingsReader::EndLine() {
  const ValueLine& valueLine = ValueLines[nextValueLine_];
  if (lineNumber_ == valueLine.number) {
    const auto value = ParseSettingNumber(std::string_view(head_, headLength_));
    if (!value || !valueLine.accepts(*value)) {
      verdict_ = SettingsVerdict{std::nullopt, valueLine.number};
      return;
    }
    settings_.*valueLine.field = *value;
    if (++nextValueLine_ == ValueLines.size()) {
      verdict_ = SettingsVerdict{settings_, 0};
      return;
    }
  }
  ++lineNumber_;
  headLength_ = 0;
}

SettingsVerdict ReadSettingsText(std::string_view text) {
  SettingsReader reader;
  reader.Feed(text);
  return reader.Finish();
}

}  // namespace veldran
