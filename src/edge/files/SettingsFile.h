#pragma once

#include <optional>
#include <string>

#include "settings/SettingsReader.h"

namespace veldran {

// Reads a settings file through the settings reader, in pieces, so a file of
// any size costs the same small memory and reading stops as soon as the
// verdict is known. No verdict when the file cannot be opened or read as a
// file: missing, a directory, no read permission, a read error.
std::optional<SettingsVerdict> ReadSettingsFile(const std::string& path);

}  // namespace veldran
