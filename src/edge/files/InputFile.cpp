#include "files/InputFile.h"

#include <fstream>
#include <sstream>

namespace veldran {

std::optional<std::string> ReadInputFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    return std::nullopt;
  }
  return text.str();
}

}  // namespace veldran
