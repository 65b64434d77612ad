/*
 * Builds the texts shown when settings cannot be read, returning them as strings and printing
 * nothing itself. Both line builders pass their first line through WithReason, where an empty
 * reason adds no colon.
 */
#include "settings/SettingsMessages.h"

#include "settings/SettingsReader.h"

namespace veldran {

namespace {

std::string WithReason(std::string words, std::string_view reason) {
  if (!reason.empty()) {
    words.append(": ").append(reason);
  }
  return words;
}

}  // namespace

std::vector<std::string> FileNotFoundLines(std::string_view fileName, std::string_view reason) {
  return {WithReason("file " + std::string(fileName) + " not found", reason),
          "for exit press any key"};
}

std::vector<std::string> BadValueLineLines(std::string_view fileName, int lineNumber,
                                           std::string_view reason) {
  return {WithReason("Error in file " + std::string(fileName) + " line number " +
                         std::to_string(lineNumber),
                     reason),
          "  Press any key for exit"};
}

std::string StreamTooLongReason() {
  // The shift turns bytes into whole MiB, 1048576 >> 20 = 1; a limit between two MiB would be
  // rounded down.
  return "the stream passed " + std::to_string(LongestSettingsText >> 20) + " MiB before line 61";
}

}  // namespace veldran
