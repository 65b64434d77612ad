#include "statistics/EsN0Figures.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "statistics/DpskErrorRate.h"
#include "statistics/EsN0.h"

namespace veldran {
namespace {

// to_chars rounds the double itself to the digits asked for, in the C
// locale whatever the program's locale is.
std::string Rounded(double value, std::chars_format format, int precision) {
  std::array<char, 48> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
  return std::string(text.data(), result.ptr);
}

}  // namespace

double EsN0Decibels(int noiseLevel) {
  return 10.0 * std::log10(ModelEsN0(noiseLevel));
}

std::optional<std::string> EsN0DecibelsText(int noiseLevel) {
  const double decibels = EsN0Decibels(noiseLevel);
  if (!std::isfinite(decibels)) {
    return std::nullopt;
  }
  return Rounded(decibels, std::chars_format::fixed, 2);
}

std::string ReferenceRateText(int pskOrder, int noiseLevel) {
  const double rate = DpskSymbolErrorRate(pskOrder, ModelEsN0(noiseLevel));
  // Below the smallest normal double the rate has lost precision on its
  // way (exp underflows gradually), so it is written as the 0 it rounds to.
  if (rate < std::numeric_limits<double>::min()) {
    return "0";
  }
  return Rounded(rate, std::chars_format::scientific, 6);
}

}  // namespace veldran
