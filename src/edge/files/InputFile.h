#pragma once

#include <optional>
#include <string>

namespace veldran {

// The whole content of a file read into memory, or nothing when it cannot
// be opened or read.
std::optional<std::string> ReadInputFile(const std::string& path);

}  // namespace veldran
