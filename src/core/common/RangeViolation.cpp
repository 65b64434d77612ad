/*
 * Builds the error for a value outside its bounds and the line that reports it. Integer and real
 * values are both turned into text first and meet in one private constructor, so the message has a
 * single form.
 */
#include "common/RangeViolation.h"

#include <cstdio>
#include <utility>

namespace veldran {

namespace {

std::string Describe(const std::string& what, const std::string& value, std::int64_t low,
                     std::int64_t high) {
  return "range check error: " + what + " is " + value + ", outside " + std::to_string(low) +
         " .. " + std::to_string(high);
}

// 17 significant digits tell any two doubles apart; 0.1 gives 0.10000000000000001.
std::string RealText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

void ThrowIndexViolation(const char* table, const char* which, int index, int low, int high) {
  throw RangeViolation(std::string(table) + " " + which, index, low, high);
}

// The base class is initialised before the members, so Describe reads both strings before they are
// moved from.
RangeViolation::RangeViolation(std::string what, std::string value, std::int64_t low,
                               std::int64_t high)
    : std::runtime_error(Describe(what, value, low, high)),
      what_(std::move(what)),
      value_(std::move(value)),
      low_(low),
      high_(high) {}

RangeViolation::RangeViolation(std::string what, std::int64_t value, std::int64_t low,
                               std::int64_t high)
    : RangeViolation(std::move(what), std::to_string(value), low, high) {}

RangeViolation RangeViolation::ForReal(std::string what, double value, std::int64_t low,
                                       std::int64_t high) {
  return RangeViolation(std::move(what), RealText(value), low, high);
}

// Index 0 in a table T of 1 to 12 gives "Runtime error 201: range check error: T index is 0,
// outside 1 .. 12".
std::string RunTimeErrorReport(const RangeViolation& violation) {
  return "Runtime error " + std::to_string(RangeViolationExitCode) + ": " + violation.what();
}

}  // namespace veldran
