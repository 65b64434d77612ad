#pragma once

#include <string>
#include <string_view>

#include "settings/Settings.h"

namespace veldran {

// A settings file that gives these settings: the sample file's text with
// each value line replaced by the value and the setting's name. Every line
// else stays as the sample has it, so the reader finds the values on their
// lines.
std::string SettingsFileText(std::string_view sample, const Settings& settings);

}  // namespace veldran
