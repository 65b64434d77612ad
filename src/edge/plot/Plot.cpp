#include "plot/Plot.h"

#include <algorithm>
#include <cctype>

namespace veldran {

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) {
    return false;
  }
  const std::string_view tail = text.substr(text.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
}

}  // namespace

std::optional<PlotFormat> PlotFormatOf(std::string_view path) {
  if (EndsWithIgnoringCase(path, ".svg")) {
    return PlotFormat::Svg;
  }
  if (EndsWithIgnoringCase(path, ".png")) {
    return PlotFormat::Png;
  }
  return std::nullopt;
}

}  // namespace veldran
