#include "results/ShortestDecimal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <version>

namespace veldran {

namespace {

// digits[0].digits[1...] times 10^exponent, with no trailing zero in digits.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// The decimal n times 10^scale, normalised.
Decimal DecimalOf(unsigned long long n, int scale) {
  Decimal decimal{std::to_string(n), 0};
  decimal.exponent = scale + static_cast<int>(decimal.digits.size()) - 1;
  while (decimal.digits.size() > 1 && decimal.digits.back() == '0') {
    decimal.digits.pop_back();
  }
  return decimal;
}

bool ReadsBackAs(unsigned long long n, int scale, double value) {
  const std::string text = std::to_string(n) + "e" + std::to_string(scale);
  return std::strtod(text.c_str(), nullptr) == value;
}

// The fewest significant digits that read back as the (positive, finite)
// value. At each length the value rounded to that many digits is the
// nearest candidate; where the doubles' spacing changes (at a power of two)
// the one beside it may read back instead, so both neighbours are tried too.
// Within a length at most one candidate reads back below 17 digits, and 17
// always do.
Decimal ShortestDigits(double value) {
  for (int length = 1; length <= 17; ++length) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*e", length - 1, value);
    std::string digits;
    const char* c = text;
    for (; *c != 'e'; ++c) {
      if (*c != '.') {
        digits += *c;
      }
    }
    const int scale = std::atoi(c + 1) - (length - 1);
    const unsigned long long nearest = std::strtoull(digits.c_str(), nullptr, 10);
    for (const unsigned long long n : {nearest, nearest - 1, nearest + 1}) {
      if (n > 0 && ReadsBackAs(n, scale, value)) {
        return DecimalOf(n, scale);
      }
    }
  }
  return {};  // not reached: 17 digits always read back
}

// Without an exponent. A value too large for its digits to reach the point
// is an integer; the plain text then gives it exactly, which reads back as
// well and is nearest.
std::string Plain(const Decimal& decimal, double value) {
  const auto length = static_cast<int>(decimal.digits.size());
  if (decimal.exponent < 0) {
    return "0." + std::string(static_cast<std::size_t>(-decimal.exponent - 1), '0') +
           decimal.digits;
  }
  if (length <= decimal.exponent + 1) {
    char text[320];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  const auto point = static_cast<std::size_t>(decimal.exponent + 1);
  return decimal.digits.substr(0, point) + "." + decimal.digits.substr(point);
}

std::string WithExponent(const Decimal& decimal) {
  // Appended piece by piece: GCC 12's optimiser raises a false overlap
  // warning on a string literal added to a temporary string here.
  std::string text = decimal.digits.substr(0, 1);
  if (decimal.digits.size() > 1) {
    text.append(".").append(decimal.digits, 1);
  }
  const int magnitude = std::abs(decimal.exponent);
  text.append(decimal.exponent < 0 ? "e-" : "e+");
  if (magnitude < 10) {
    text.append("0");
  }
  text.append(std::to_string(magnitude));
  return text;
}

}  // namespace

std::string ShortestDecimalByPrintf(double value) {
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) {
    return sign + "nan";
  }
  if (std::isinf(value)) {
    return sign + "inf";
  }
  if (value == 0) {
    return sign + "0";
  }
  const Decimal decimal = ShortestDigits(std::fabs(value));
  const std::string plain = Plain(decimal, std::fabs(value));
  const std::string withExponent = WithExponent(decimal);
  return sign + (plain.size() <= withExponent.size() ? plain : withExponent);
}

std::string ShortestDecimal(double value) {
#if defined(__cpp_lib_to_chars)
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string();
#else
  return ShortestDecimalByPrintf(value);
#endif
}

}  // namespace veldran
