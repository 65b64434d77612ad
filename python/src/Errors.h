#pragma once

#include <optional>
#include <string>

namespace veldran::python {

// A settings text the reader refused, or a file it could not open: the
// first line the programs show and, for a refused value, its line number.
// Raised in Python as veldran.SettingsRefused.
struct SettingsRefusal {
  std::string line;
  std::optional<int> lineNumber;
};

}  // namespace veldran::python
