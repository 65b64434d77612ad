#pragma once

#include <string_view>

namespace veldran {

// The sample settings file, examples/VELDRAN.txt, as built into the page:
// the values a setting takes when the page is not told otherwise, and the
// text a saved settings file is made from.
extern const std::string_view SampleSettingsText;

}  // namespace veldran
