#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ParseSettingNumber.h"
#include "settings/Settings.h"
#include "settings/SettingsMessages.h"
#include "settings/SettingsReader.h"

namespace veldran {

// Readable failures: the seven values by name.
void PrintTo(const Settings& s, std::ostream* os) {
  *os << "{PhaseMode " << s.PhaseMode << ", Modulate " << s.Modulate << ", PskOrder " << s.PskOrder
      << ", RandomSymbols " << s.RandomSymbols << ", SoloHarmonic " << s.SoloHarmonic
      << ", NoiseLevel " << s.NoiseLevel << ", WindowStart " << s.WindowStart << "}";
}

namespace {

using LineTexts = std::map<int, std::string>;

// A free-text line that would fail on any value line: if the reader ever
// took it for a value, the case would show it.
const std::string FreeText = "-- free text, not a value";

// The line end written after line n.
using LineEnd = std::string (*)(int n);
std::string CrLf(int) {
  return "\r\n";
}
std::string CrOnly(int) {
  return "\r";
}
std::string LfOnly(int) {
  return "\n";
}
std::string MixedEnds(int n) {
  static const std::string ends[] = {"\r", "\n", "\r\n"};
  return ends[n % 3];
}
// Line 10 ends in LF CR: two line ends, so every later line moves one down.
std::string LfCrAfterLine10(int n) {
  return n == 10 ? "\n\r" : "\r\n";
}

// A settings text of lineCount lines, each followed by its line end; the
// lines named in texts hold that text, all others free text.
std::string SettingsText(const LineTexts& texts, int lineCount = 61, LineEnd end = CrLf) {
  std::string text;
  for (int n = 1; n <= lineCount; ++n) {
    const auto it = texts.find(n);
    text += it != texts.end() ? it->second : FreeText;
    text += end(n);
  }
  return text;
}

// Valid values, a different one in every field, so that a value stored in
// the wrong field shows.
const LineTexts ValidValues = {{20, "2"},  {26, "1"},  {33, "4"}, {43, "0"},
                               {52, "13"}, {56, "57"}, {61, "21"}};
const Settings ValidSettings = {.PhaseMode = 2,
                                .Modulate = 1,
                                .PskOrder = 4,
                                .RandomSymbols = 0,
                                .SoloHarmonic = 13,
                                .NoiseLevel = 57,
                                .WindowStart = 21};

LineTexts ValidValuesWith(const LineTexts& changes) {
  LineTexts texts = ValidValues;
  for (const auto& [line, text] : changes) {
    texts[line] = text;
  }
  return texts;
}

// The field each value line fills.
std::int16_t Settings::*FieldOfLine(int line) {
  switch (line) {
    case 20:
      return &Settings::PhaseMode;
    case 26:
      return &Settings::Modulate;
    case 33:
      return &Settings::PskOrder;
    case 43:
      return &Settings::RandomSymbols;
    case 52:
      return &Settings::SoloHarmonic;
    case 56:
      return &Settings::NoiseLevel;
    default:
      return &Settings::WindowStart;
  }
}

// The valid values with line feeds alone, `line` (free text or a value line)
// padded so that the whole text, whose last byte ends line 61, is `length`
// bytes long.
std::string TextOfLength(int line, std::size_t length) {
  LineTexts texts = ValidValues;
  const std::string shortest = SettingsText(texts, 61, LfOnly);
  std::string& padded = texts[line];
  if (padded.empty()) {
    padded = FreeText;
  }
  padded += std::string(length - shortest.size(), ' ');
  return SettingsText(texts, 61, LfOnly);
}

Settings ValidSettingsWith(int line, std::int16_t value) {
  Settings settings = ValidSettings;
  settings.*FieldOfLine(line) = value;
  return settings;
}

struct Case {
  std::string name;
  std::string text;
  std::optional<Settings> settings;  // accepted with these values, or
  int failedLine = 0;                // refused at this value line
};

// Some texts are a megabyte long: the test name says enough.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

Case Accepted(std::string name, std::string text, const Settings& settings) {
  return {std::move(name), std::move(text), settings, 0};
}
Case Refused(std::string name, std::string text, int line) {
  return {std::move(name), std::move(text), std::nullopt, line};
}

// One value line holding text, all other values valid.
Case LineAccepts(int line, const std::string& label, const std::string& text, std::int16_t value) {
  return Accepted("Line" + std::to_string(line) + "Accepts" + label,
                  SettingsText(ValidValuesWith({{line, text}})), ValidSettingsWith(line, value));
}
Case LineRefuses(int line, const std::string& label, const std::string& text) {
  return Refused("Line" + std::to_string(line) + "Refuses" + label,
                 SettingsText(ValidValuesWith({{line, text}})), line);
}

std::vector<Case> Cases() {
  const std::string ctrlZ = "\x1a";
  const LineTexts withEmptyLines = ValidValuesWith({{1, ""}, {10, ""}, {11, ""}, {19, ""}});
  std::vector<Case> cases = {
      Accepted("ExactlySixtyOneLines", SettingsText(ValidValues), ValidSettings),

      // The accepted and refused values of every value line.
      LineAccepts(20, "0", "0", 0),
      LineAccepts(20, "3", "3", 3),
      LineRefuses(20, "4", "4"),
      LineAccepts(26, "0", "0", 0),
      LineRefuses(26, "2", "2"),
      LineAccepts(33, "2", "2", 2),
      LineAccepts(33, "8", "8", 8),
      LineAccepts(33, "08", "08", 8),
      LineRefuses(33, "0", "0"),
      LineRefuses(33, "3", "3"),
      LineRefuses(33, "6", "6"),
      LineRefuses(33, "16", "16"),
      LineAccepts(43, "1", "1", 1),
      LineRefuses(43, "2", "2"),
      LineAccepts(52, "0", "0", 0),
      LineAccepts(52, "7", "7", 7),
      LineAccepts(52, "07", "07", 7),
      LineAccepts(52, "9", "9", 9),
      LineAccepts(52, "29", "29", 29),
      LineRefuses(52, "1", "1"),
      LineRefuses(52, "5", "5"),
      LineRefuses(52, "31", "31"),
      LineRefuses(52, "8", "8"),
      LineRefuses(52, "10", "10"),
      LineAccepts(56, "0", "0", 0),
      LineAccepts(56, "99", "99", 99),
      LineAccepts(56, "100AsTen", "100", 10),
      LineAccepts(61, "0", "0", 0),
      LineAccepts(61, "35", "35", 35),
      LineAccepts(61, "123AsTwelve", "123", 12),
      LineRefuses(61, "36", "36"),

      // Only the first two characters count; anything may follow them.
      LineAccepts(33, "ValueThenComment", "8 phase states", 8),
      LineAccepts(52, "ValueThenTabComment", "29\ttop carrier", 29),
      LineAccepts(26, "DigitThenLetter", "1x", 1),
      LineAccepts(20, "DigitThenNul", std::string("3\0", 2), 3),
      LineAccepts(20, "DigitThenLatin1SuperscriptTwo", "1\xb2", 1),

      // A value line that does not begin with an ASCII digit.
      LineRefuses(26, "EmptyLine", ""),
      LineRefuses(52, "LeadingBlank", " 7"),
      LineRefuses(20, "Plus", "+1"),
      LineRefuses(61, "Minus", "-0"),
      LineRefuses(33, "Letter", "a"),
      LineRefuses(43, "Nul", std::string("\0", 1)),
      LineRefuses(20, "Latin1SuperscriptTwo", "\xb2"),
      LineRefuses(56, "FullwidthDigitOne", "\xef\xbc\x91"),
      LineRefuses(56, "ArabicIndicDigitOne", "\xd9\xa1"),

      // Short texts: lines beyond the end read as empty.
      Refused("EmptyText", "", 20),
      Refused("NineteenLines", SettingsText(ValidValues, 19), 20),
      Refused("FiftyFiveLines", SettingsText(ValidValues, 55), 56),
      Refused("SixtyLines", SettingsText(ValidValues, 60), 61),
      Accepted("LastValueWithoutLineEnd", SettingsText(ValidValues, 60) + "21", ValidSettings),

      // Nothing after line 61 is looked at.
      Accepted("GarbageAfterLine61",
               SettingsText(ValidValuesWith({{62, "xx"}, {63, "-"}, {70, ""}}), 70), ValidSettings),

      // The first failing value line is reported, and only a value line.
      Refused("FirstFailureWins", SettingsText(ValidValuesWith({{26, "2"}, {52, "5"}})), 26),
      Accepted(
          "FreeTextLinesHoldingBadNumbersAreIgnored",
          SettingsText(ValidValuesWith(
              {{1, "99"}, {19, "9"}, {21, "x"}, {32, "3"}, {34, "16"}, {53, "8"}, {60, "36"}})),
          ValidSettings),

      // Line ends. Empty free-text lines put two line ends side by side: CR CR, LF LF.
      Accepted("CrOnly", SettingsText(withEmptyLines, 61, CrOnly), ValidSettings),
      Accepted("LfOnly", SettingsText(withEmptyLines, 61, LfOnly), ValidSettings),
      Accepted("CrLfWithEmptyLines", SettingsText(withEmptyLines), ValidSettings),
      Accepted("MixedLineEnds", SettingsText(ValidValues, 61, MixedEnds), ValidSettings),
      // LF CR is two line ends: the free text of line 19 moves onto line 20.
      Refused("LfCrShiftsValuesDown", SettingsText(ValidValues, 61, LfCrAfterLine10), 20),
      Accepted("LfCrValuesOneLineEarlier",
               SettingsText(
                   {{19, "2"}, {25, "1"}, {32, "4"}, {42, "0"}, {51, "13"}, {55, "57"}, {60, "21"}},
                   60, LfCrAfterLine10),
               ValidSettings),

      // Ctrl-Z ends the text as the end of the file does.
      Refused("OnlyCtrlZ", ctrlZ + SettingsText(ValidValues), 20),
      Refused("CtrlZBeforeLine43", SettingsText(ValidValuesWith({{40, ctrlZ + " then the rest"}})),
              43),
      Refused("CtrlZInsideValueLine33", SettingsText(ValidValuesWith({{33, "4" + ctrlZ}})), 43),
      Accepted("CtrlZRightAfterLastValue", SettingsText(ValidValues, 60) + "21" + ctrlZ + "xx",
               ValidSettings),
      Accepted("CtrlZAfterLine61", SettingsText(ValidValuesWith({{62, ctrlZ}}), 62), ValidSettings),

      // Bytes are characters: NUL and high bytes on free-text lines are text.
      Accepted("NulAndHighBytesOnFreeText",
               SettingsText(ValidValuesWith(
                   {{19, std::string("\0\0\xff\xb2", 4)}, {21, std::string(1, '\0')}})),
               ValidSettings),

      // Lines of any length, as long as line 61 ends within the longest text.
      LineAccepts(52, "SevenThenMillionBlanks", "7" + std::string(1000000, ' '), 7),
      Accepted("LongLineEndingLine61AtTheLastByteAllowed", TextOfLength(10, LongestSettingsText),
               ValidSettings),
      // The refusal names the value line the reader was on its way to.
      Refused("LongFreeLineEndingLine61OneByteTooLate", TextOfLength(10, LongestSettingsText + 1),
              61),
      Refused("EndlessFreeLineBeforeLine20",
              SettingsText(ValidValuesWith({{10, std::string(LongestSettingsText, 'x')}})), 20),
      Refused("EndlessFreeLineBeforeLine33",
              SettingsText(ValidValuesWith({{30, std::string(LongestSettingsText, 'x')}})), 33),
      Refused("LongValueLine61", TextOfLength(61, LongestSettingsText + 1), 61),
      Refused("EndlessZeros", std::string(LongestSettingsText + 1, '\0'), 20),
  };
  return cases;
}

// Feeds the text in pieces of pieceSize characters, as the file reader does,
// and stops when the reader says it needs no more.
SettingsVerdict ReadInPieces(std::string_view text, std::size_t pieceSize) {
  SettingsReader reader;
  for (std::size_t at = 0; at < text.size(); at += pieceSize) {
    if (reader.Feed(text.substr(at, pieceSize))) {
      break;
    }
  }
  return reader.Finish();
}

void ExpectVerdict(const SettingsVerdict& verdict, const Case& c) {
  EXPECT_EQ(verdict.settings, c.settings);
  EXPECT_EQ(verdict.Accepted(), c.settings.has_value());
  EXPECT_EQ(verdict.failedLine, c.failedLine);
}

class ReadSettingsTextTest : public testing::TestWithParam<Case> {};

TEST_P(ReadSettingsTextTest, GivesTheVerdict) {
  const Case& c = GetParam();
  {
    SCOPED_TRACE("whole text");
    ExpectVerdict(ReadSettingsText(c.text), c);
  }
  {
    // One character at a time: every line end straddles two pieces.
    SCOPED_TRACE("one character per piece");
    ExpectVerdict(ReadInPieces(c.text, 1), c);
  }
}

INSTANTIATE_TEST_SUITE_P(SettingsTexts, ReadSettingsTextTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(SettingsReader, EveryPieceSizeGivesTheSameVerdict) {
  // CR LF pairs split across pieces must stay one line end; LF CR two.
  const std::string texts[] = {
      SettingsText(ValidValues, 61, MixedEnds),
      SettingsText(ValidValues, 61, LfCrAfterLine10),
      SettingsText(ValidValuesWith({{43, "2"}}), 61, MixedEnds),
  };
  for (const std::string& text : texts) {
    const SettingsVerdict whole = ReadSettingsText(text);
    for (std::size_t size = 1; size <= text.size(); ++size) {
      const SettingsVerdict pieces = ReadInPieces(text, size);
      ASSERT_EQ(pieces.settings, whole.settings) << "piece size " << size;
      ASSERT_EQ(pieces.failedLine, whole.failedLine) << "piece size " << size;
    }
  }
}

TEST(SettingsReader, FeedSaysWhenNoMoreTextIsNeeded) {
  const std::string text = SettingsText(ValidValues);
  {
    SettingsReader reader;
    EXPECT_FALSE(reader.Feed(std::string_view(text).substr(0, text.size() / 2)));
    EXPECT_TRUE(reader.Feed(std::string_view(text).substr(text.size() / 2)));
    EXPECT_EQ(reader.Finish().settings, ValidSettings);
  }
  {
    SettingsReader reader;
    EXPECT_TRUE(reader.Feed(SettingsText(ValidValuesWith({{20, "4"}}), 20)));
    EXPECT_EQ(reader.Finish().failedLine, 20);
  }
  {
    // After Ctrl-Z nothing counts, not even the values that follow it.
    SettingsReader reader;
    EXPECT_TRUE(reader.Feed("\x1a"));
    EXPECT_TRUE(reader.Feed(text));
    EXPECT_EQ(reader.Finish().failedLine, 20);
  }
}

// A text with an end is read to it: only a stream, which may never end, is
// bounded, and a refusal by the bound says so.
TEST(SettingsReader, BoundsAStreamButReadsATextWithAnEndWhole) {
  const struct {
    const char* what;
    std::string text;
  } texts[] = {
      {"a free line of 2 MiB before line 20",
       SettingsText(ValidValuesWith({{5, std::string(2 << 20, 'x')}}))},
      {"a line 61 that ends one byte too late", TextOfLength(10, LongestSettingsText + 1)},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(c.what);
    SettingsReader ending(SettingsSource::Ending);
    ending.Feed(c.text);
    const SettingsVerdict whole = ending.Finish();
    EXPECT_EQ(whole.settings, ValidSettings);
    EXPECT_FALSE(whole.streamTooLong);

    SettingsReader stream(SettingsSource::Stream);
    stream.Feed(c.text);
    const SettingsVerdict bounded = stream.Finish();
    EXPECT_FALSE(bounded.Accepted());
    EXPECT_TRUE(bounded.streamTooLong);
  }
  // A refusal of the text itself is no bound's.
  SettingsReader stream;
  stream.Feed(SettingsText(ValidValuesWith({{33, "3"}})));
  EXPECT_FALSE(stream.Finish().streamTooLong);
}

TEST(ParseSettingNumber, ReadsOneOrTwoLeadingDigits) {
  struct ParseCase {
    std::string line;
    std::optional<std::int16_t> value;
  };
  const ParseCase cases[] = {
      {"0", 0},
      {"7", 7},
      {"07", 7},
      {"99", 99},
      {"100", 10},
      {"7 blank", 7},
      {"9\xb2", 9},
      {"", std::nullopt},
      {" 7", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"x9", std::nullopt},
      {"\xb2", std::nullopt},
      {std::string("\0"
                   "5",
                   2),
       std::nullopt},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(ParseSettingNumber(c.line), c.value) << "line \"" << c.line << "\"";
  }
}

TEST(SettingsMessages, FileNotFound) {
  EXPECT_EQ(FileNotFoundLines(SettingsFileName),
            (std::vector<std::string>{"file VELDRAN.txt not found", "for exit press any key"}));
}

TEST(SettingsMessages, GiveAReasonAfterTheWords) {
  EXPECT_EQ(
      FileNotFoundLines("conf", "Is a directory"),
      (std::vector<std::string>{"file conf not found: Is a directory", "for exit press any key"}));
  EXPECT_EQ(BadValueLineLines("-", 20, StreamTooLongReason()).front(),
            "Error in file - line number 20: the stream passed 1 MiB before line 61");
}

TEST(SettingsMessages, BadValueLine) {
  EXPECT_EQ(BadValueLineLines(SettingsFileName, 33),
            (std::vector<std::string>{"Error in file VELDRAN.txt line number 33",
                                      "  Press any key for exit"}));
  EXPECT_EQ(BadValueLineLines(SettingsFileName, 61).front(),
            "Error in file VELDRAN.txt line number 61");
}

}  // namespace
}  // namespace veldran
