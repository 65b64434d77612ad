#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldran {

// The console lines of a settings file that cannot be opened, and of a value
// line that failed, with the file named as the user knows it. A reason, when
// given, follows the first line's words after a colon: why a file that is
// there could not be opened ("Is a directory"), or that a stream was cut off.
std::vector<std::string> FileNotFoundLines(std::string_view fileName, std::string_view reason = {});
std::vector<std::string> BadValueLineLines(std::string_view fileName, int lineNumber,
                                           std::string_view reason = {});

// The reason given for a stream that passed LongestSettingsText bytes before
// the end of line 61.
std::string StreamTooLongReason();

// The file the program reads its settings from, in the current directory.
inline constexpr std::string_view SettingsFileName = "VELDRAN.txt";

}  // namespace veldran
