#include "common/ShortestDecimal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace veldran {

namespace {

// A finite non-zero magnitude as significant digits d1 d2 ... dp and the
// power of ten of d1: value = d1.d2...dp * 10^exponent.
struct Digits {
  std::string digits;
  int exponent = 0;
};

Digits ShortestDigits(double magnitude) {
  char text[40];
  for (int precision = 1;; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision - 1, magnitude);
    if (std::strtod(text, nullptr) == magnitude || precision == 17) {
      break;
    }
  }
  Digits result;
  const char* c = text;
  for (; *c != 'e'; ++c) {
    if (*c != '.') {
      result.digits += *c;
    }
  }
  result.exponent = std::atoi(c + 1);
  return result;
}

std::string Scientific(const Digits& d) {
  std::string text = d.digits.substr(0, 1);
  if (d.digits.size() > 1) {
    text += "." + d.digits.substr(1);
  }
  const int power = std::abs(d.exponent);
  text += d.exponent < 0 ? "e-" : "e+";
  text += (power < 10 ? "0" : "") + std::to_string(power);
  return text;
}

// A whole number in fixed form is written with its exact digits, not the
// shortest ones padded with zeros: it has as many characters either way.
std::string Fixed(const Digits& d, double magnitude) {
  const auto count = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  }
  if (d.exponent >= count - 1) {
    char text[320];
    std::snprintf(text, sizeof text, "%.0f", magnitude);
    return text;
  }
  const auto point = static_cast<std::size_t>(d.exponent + 1);
  return d.digits.substr(0, point) + "." + d.digits.substr(point);
}

}  // namespace

std::string ShortestDecimalBySearch(double value) {
  if (std::isnan(value)) {
    return std::signbit(value) ? "-nan" : "nan";
  }
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isinf(value)) {
    return sign + "inf";
  }
  if (value == 0) {
    return sign + "0";
  }
  const Digits digits = ShortestDigits(std::fabs(value));
  const std::string fixed = Fixed(digits, std::fabs(value));
  const std::string scientific = Scientific(digits);
  return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

std::string ShortestDecimal(double value) {
#if defined(__cpp_lib_to_chars)
  char text[40];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string();
#else
  return ShortestDecimalBySearch(value);
#endif
}

}  // namespace veldran
