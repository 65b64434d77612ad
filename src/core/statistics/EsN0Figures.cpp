#include "statistics/EsN0Figures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "statistics/DpskErrorRate.h"
#include "statistics/EsN0.h"

namespace veldran {
namespace {

// printf rounds the double itself to the digits asked for, exactly, in
// every C library we build with (glibc, musl); std::to_chars would too, but
// older standard libraries lack it for doubles. A locale whose decimal
// point is not '.' is undone here, so the text is the same in any locale.
std::string Rounded(double value, const char* format) {
  std::array<char, 48> text{};
  const int length = std::snprintf(text.data(), text.size(), format, value);
  std::string rounded(text.data(), static_cast<std::size_t>(std::max(length, 0)));
  for (char& c : rounded) {
    const bool partOfNumber = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e';
    if (!partOfNumber) {
      c = '.';
    }
  }
  return rounded;
}

}  // namespace

std::string DecibelsText(double decibels) {
  return Rounded(decibels, "%.2f");
}

double EsN0Decibels(int noiseLevel) {
  return 10.0 * std::log10(ModelEsN0(noiseLevel));
}

std::optional<std::string> EsN0DecibelsText(int noiseLevel) {
  const double decibels = EsN0Decibels(noiseLevel);
  if (!std::isfinite(decibels)) {
    return std::nullopt;
  }
  return DecibelsText(decibels);
}

std::string ReferenceRateText(int pskOrder, int noiseLevel) {
  const double rate = DpskSymbolErrorRate(pskOrder, ModelEsN0(noiseLevel));
  // Below the smallest normal double the rate has lost precision on its
  // way (exp underflows gradually), so it is written as the 0 it rounds to.
  if (rate < std::numeric_limits<double>::min()) {
    return "0";
  }
  return Rounded(rate, "%.6e");
}

}  // namespace veldran
