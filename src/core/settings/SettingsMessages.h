#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldran {

// The console lines of a settings file that cannot be opened, and of a value
// line that failed, with the file named as the user knows it.
std::vector<std::string> FileNotFoundLines(std::string_view fileName);
std::vector<std::string> BadValueLineLines(std::string_view fileName, int lineNumber);

// The file the program reads its settings from, in the current directory.
inline constexpr std::string_view SettingsFileName = "VELDRAN.txt";

}  // namespace veldran
