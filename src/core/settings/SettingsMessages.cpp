/*
 * Builds the console lines for a settings file that is missing or holds a bad value; printing and
 * waiting are left to the caller.
 */
#include "settings/SettingsMessages.h"

namespace veldran {

std::vector<std::string> FileNotFoundLines(std::string_view fileName) {
  return {"file " + std::string(fileName) + " not found", "for exit press any key"};
}

std::vector<std::string> BadValueLineLines(std::string_view fileName, int lineNumber) {
  return {"Error in file " + std::string(fileName) + " line number " + std::to_string(lineNumber),
          "  Press any key for exit"};
}

}  // namespace veldran
