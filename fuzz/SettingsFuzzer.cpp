// Fuzzes the settings reader: any bytes as the settings text. The reader must
// come to accepted settings whose every value is in its accepted set, or to a
// failure on one of the seven value lines; it must reach the same verdict
// whether the text comes whole, in two pieces or one byte at a time; and the
// verdict must be the one a plain line-by-line reading of the text gives.
// Anything else stops the fuzzer with a trap.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/Settings.h"
#include "settings/SettingsReader.h"

namespace veldran {

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char CtrlZ = 26;

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

bool IsValueLineNumber(std::int16_t line) {
  constexpr std::array<std::int16_t, 7> ValueLineNumbers = {20, 26, 33, 43, 52, 56, 61};
  for (const auto number : ValueLineNumbers) {
    if (line == number) {
      return true;
    }
  }
  return false;
}

bool InAcceptedSets(const Settings& s) {
  const bool soloAccepted = s.SoloHarmonic == 0 || (s.SoloHarmonic >= 7 && s.SoloHarmonic <= 29 &&
                                                    s.SoloHarmonic % 2 == 1);
  return s.PhaseMode >= 0 && s.PhaseMode <= 3 && s.Modulate >= 0 && s.Modulate <= 1 &&
         (s.PskOrder == 2 || s.PskOrder == 4 || s.PskOrder == 8) && s.RandomSymbols >= 0 &&
         s.RandomSymbols <= 1 && soloAccepted && s.NoiseLevel >= 0 && s.NoiseLevel <= 99 &&
         s.WindowStart >= 0 && s.WindowStart <= 35;
}

void RequireWellFormed(const SettingsVerdict& verdict) {
  if (verdict.Accepted()) {
    Require(verdict.failedLine == 0);
    Require(InAcceptedSets(*verdict.settings));
  } else {
    Require(IsValueLineNumber(verdict.failedLine));
  }
}

bool SameVerdict(const SettingsVerdict& a, const SettingsVerdict& b) {
  return a.Accepted() == b.Accepted() && a.failedLine == b.failedLine && a.settings == b.settings;
}

// The reading of the text done the plain way, independent of the reader:
// cut the text into whole lines first, then look at the value lines.
struct ExpectedReading {
  SettingsVerdict verdict;
  bool decidedWithinText = false;  // the deciding line has its line end in the text
  bool endedByCtrlZ = false;
};

struct TextLines {
  std::vector<std::string_view> lines;
  std::size_t endedLines = 0;  // lines closed by a line end, not by the end of the text
  bool endedByCtrlZ = false;
};

TextLines CutIntoLines(std::string_view text) {
  TextLines result;
  const std::size_t ctrlZ = text.find(CtrlZ);
  if (ctrlZ != std::string_view::npos) {
    text = text.substr(0, ctrlZ);
    result.endedByCtrlZ = true;
  }
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == CarriageReturn || text[i] == LineFeed) {
      result.lines.push_back(text.substr(start, i - start));
      ++result.endedLines;
      const bool crLf = text[i] == CarriageReturn && i + 1 < text.size() && text[i + 1] == LineFeed;
      i += crLf ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  result.lines.push_back(text.substr(start));
  return result;
}

std::optional<std::int16_t> LeadingValue(std::string_view line) {
  auto digit = [&](std::size_t i) -> std::optional<int> {
    if (i < line.size() && line[i] >= '0' && line[i] <= '9') {
      return line[i] - '0';
    }
    return std::nullopt;
  };
  const auto first = digit(0);
  if (!first) {
    return std::nullopt;
  }
  const auto second = digit(1);
  return static_cast<std::int16_t>(second ? 10 * *first + *second : *first);
}

// The values a value line accepts, out of the 0 to 99 that two digits give.
using ValueSet = std::bitset<100>;

ValueSet Values(std::initializer_list<int> values) {
  ValueSet set;
  for (const int v : values) {
    set.set(static_cast<std::size_t>(v));
  }
  return set;
}

ValueSet Range(int first, int last) {
  ValueSet set;
  for (int v = first; v <= last; ++v) {
    set.set(static_cast<std::size_t>(v));
  }
  return set;
}

ExpectedReading ReadThePlainWay(std::string_view text) {
  struct Rule {
    std::int16_t line;
    std::int16_t Settings::*field;
    ValueSet accepted;
  };
  static const std::array<Rule, 7> rules = {{
      {20, &Settings::PhaseMode, Range(0, 3)},
      {26, &Settings::Modulate, Range(0, 1)},
      {33, &Settings::PskOrder, Values({2, 4, 8})},
      {43, &Settings::RandomSymbols, Range(0, 1)},
      {52, &Settings::SoloHarmonic, Values({0, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29})},
      {56, &Settings::NoiseLevel, Range(0, 99)},
      {61, &Settings::WindowStart, Range(0, 35)},
  }};
  const TextLines textLines = CutIntoLines(text);
  ExpectedReading expected;
  expected.endedByCtrlZ = textLines.endedByCtrlZ;
  Settings settings;
  for (const Rule& rule : rules) {
    const std::size_t index = static_cast<std::size_t>(rule.line) - 1;
    const std::string_view line = index < textLines.lines.size() ? textLines.lines[index] : "";
    expected.decidedWithinText = index < textLines.endedLines;
    const auto value = LeadingValue(line);
    if (!value || !rule.accepted.test(static_cast<std::size_t>(*value))) {
      expected.verdict = SettingsVerdict{std::nullopt, rule.line};
      return expected;
    }
    settings.*rule.field = *value;
  }
  expected.verdict = SettingsVerdict{settings, 0};
  return expected;
}

// Two pieces, cut where the first byte of the text says, fed the way the
// settings file is read: no more pieces once the reader needs none.
SettingsVerdict ReadInTwoPieces(std::string_view text) {
  const std::size_t cut =
      text.empty() ? 0 : text.size() * static_cast<unsigned char>(text[0]) / 255;
  SettingsReader reader;
  if (!reader.Feed(text.substr(0, cut))) {
    reader.Feed(text.substr(cut));
  }
  return reader.Finish();
}

// One byte per piece, and every byte fed even after the reader has said it
// needs no more: the bytes after that must change nothing.
SettingsVerdict ReadByteByByte(std::string_view text) {
  SettingsReader reader;
  for (std::size_t i = 0; i < text.size(); ++i) {
    reader.Feed(text.substr(i, 1));
  }
  return reader.Finish();
}

void CheckOneText(std::string_view text) {
  SettingsReader wholeReader;
  const bool wholeNeedsNoMore = wholeReader.Feed(text);
  const SettingsVerdict whole = wholeReader.Finish();
  RequireWellFormed(whole);

  const ExpectedReading expected = ReadThePlainWay(text);
  Require(SameVerdict(whole, expected.verdict));
  Require(wholeNeedsNoMore == (expected.endedByCtrlZ || expected.decidedWithinText));

  Require(SameVerdict(ReadSettingsText(text), whole));
  Require(SameVerdict(ReadInTwoPieces(text), whole));
  Require(SameVerdict(ReadByteByByte(text), whole));
}

}  // namespace

}  // namespace veldran

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  veldran::CheckOneText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
