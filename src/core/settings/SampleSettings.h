#pragma once

#include <string>
#include <string_view>

#include "settings/Settings.h"

namespace veldran {

// The sample settings file examples/VELDRAN.txt, built in for the front ends
// that run without a folder of files (the web page, the Python module): the
// values a setting takes when none is given, and the text a saved settings
// file is made from.
extern const std::string_view SampleSettingsText;

// Its seven values, as the settings reader reads them.
const Settings& SampleSettings();

// A settings file with these values: the sample file with its seven value
// lines filled in, which the reader reads back to the same settings.
std::string SettingsFileText(const Settings& settings);

}  // namespace veldran
