#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace veldran {

// A table index or a narrowed value outside its bounds. It cannot happen with
// settings the reader accepts; when it does, the run ends with exit code 201
// and this report.
class RangeViolation : public std::runtime_error {
 public:
  RangeViolation(std::string what, std::int64_t value, std::int64_t low, std::int64_t high);
  // For a Real that has no integer value to show (too large, or NaN).
  static RangeViolation ForReal(std::string what, double value, std::int64_t low,
                                std::int64_t high);

  const std::string& What() const { return what_; }
  const std::string& Value() const { return value_; }
  std::int64_t Low() const { return low_; }
  std::int64_t High() const { return high_; }

 private:
  RangeViolation(std::string what, std::string value, std::int64_t low, std::int64_t high);

  std::string what_;
  std::string value_;
  std::int64_t low_;
  std::int64_t high_;
};

// Throws the violation of a table's index, "TABLE WHICH" (WHICH: "index",
// "first index", ...). Out of line, so that a table's check stays small
// enough to be inlined into every access.
[[noreturn]] void ThrowIndexViolation(const char* table, const char* which, int index, int low,
                                      int high);

// The exit code of a run ended by a range violation.
inline constexpr int RangeViolationExitCode = 201;

// The one line a run ended by a range violation leaves on standard error.
std::string RunTimeErrorReport(const RangeViolation& violation);

}  // namespace veldran
