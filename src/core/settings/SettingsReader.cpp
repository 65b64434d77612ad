/*
 * Turns settings text into a verdict with a small state machine. Feed sorts characters into line
 * ends, the Ctrl-Z end and line heads; EndLine tests a finished line when it is the next value
 * line. Finish closes lines until a verdict stands, so it comes after the last Feed.
 */
#include "settings/SettingsReader.h"

#include "settings/ParseSettingNumber.h"
#include "settings/SettingRules.h"

namespace veldran {

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char CtrlZ = 26;

}  // namespace

bool SettingsReader::Feed(std::string_view piece) {
  for (const char c : piece) {
    if (Decided() || textEnded_) {
      break;
    }
    // The byte is counted before it is read: number 1048576 is still taken, number 1048577 brings
    // the refusal.
    if (bounded_ && ++bytesRead_ > LongestSettingsText) {
      verdict_ = SettingsVerdict{std::nullopt, SettingRules[nextValueLine_].line, true};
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
  const SettingRule& valueLine = SettingRules[nextValueLine_];
  // The lines in SettingRules must ascend. A rule whose line had already gone by would never
  // match, and Finish would find no verdict.
  if (lineNumber_ == valueLine.line) {
    const auto value = ParseSettingNumber(std::string_view(head_, headLength_));
    if (!value || !valueLine.accepts(*value)) {
      verdict_ = SettingsVerdict{std::nullopt, valueLine.line};
      return;
    }
    settings_.*valueLine.field = *value;
    // The verdict set here keeps the index, now past the table, from being used again.
    if (++nextValueLine_ == SettingRules.size()) {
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
