#pragma once

#include <string>
#include <string_view>

namespace veldran {

// Writes a whole file or nothing: the bytes go to a new file beside the
// target, which then replaces the target in one rename. An existing target
// is untouched unless the write succeeded. Returns an empty string on
// success, else the system's reason.
std::string WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace veldran
