#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/Settings.h"

namespace veldran {

// What reading a settings text came to: accepted settings, or the number of
// the first value line that failed its test.
struct SettingsVerdict {
  std::optional<Settings> settings;
  std::int16_t failedLine = 0;
  // Refused because the stream passed LongestSettingsText bytes before the
  // end of line 61: failedLine is the value line it had not reached.
  bool streamTooLong = false;

  bool Accepted() const { return settings.has_value(); }
};

// Reads the settings text piece by piece, as it comes from the file, keeping
// only the first two characters of the current line: a line of any length
// costs no memory. Lines end at CR, CR LF or a lone LF (LF CR is two line
// ends); Ctrl-Z ends the text like the end of the file. The values stand on
// lines 20, 26, 33, 43, 52, 56 and 61 and are checked in that order; the first
// value line that fails decides, and nothing after line 61 is looked at.
// A text that has an end (a regular file) is read to it, whatever the
// length of its lines. A stream that may never end (a pipe, a device such
// as /dev/zero) is bounded: one that has not reached the end of line 61
// within its first LongestSettingsText bytes is refused at the next value
// line not yet read, as if that line had failed, and the verdict says why.
inline constexpr std::size_t LongestSettingsText = std::size_t{1} << 20;

// What the text is read from.
enum class SettingsSource {
  Stream,  // may never end: bounded by LongestSettingsText
  Ending,  // a regular file or a text in memory: read to its end
};

class SettingsReader {
 public:
  explicit SettingsReader(SettingsSource source = SettingsSource::Stream)
      : bounded_(source == SettingsSource::Stream) {}

  // Takes the next piece of the text. Returns true when no more text is
  // needed: the verdict is known, or a Ctrl-Z has ended the text.
  bool Feed(std::string_view piece);

  // The text has ended. Lines beyond its end read as empty lines.
  SettingsVerdict Finish();

 private:
  void EndLine();
  bool Decided() const { return verdict_.has_value(); }

  bool bounded_;
  std::size_t bytesRead_ = 0;
  std::int32_t lineNumber_ = 1;  // the line being read
  char head_[2] = {};            // its first two characters
  std::size_t headLength_ = 0;
  bool afterCarriageReturn_ = false;
  bool textEnded_ = false;
  std::size_t nextValueLine_ = 0;
  Settings settings_;
  std::optional<SettingsVerdict> verdict_;
};

// The whole text at once: for tests, and for texts already in memory.
SettingsVerdict ReadSettingsText(std::string_view text);

}  // namespace veldran
