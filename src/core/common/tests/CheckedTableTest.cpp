/*
 * Exercises CheckedTable and CheckedTable2D through reads and writes inside their bounds and
 * accesses one step outside them. Failing accesses are passed as lambdas to ViolationOf, which
 * hands the caught RangeViolation on to ExpectViolation for comparison of its fields. The last
 * test takes such a violation and checks the texts made from it.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/CheckedTable.h"
#include "common/RangeViolation.h"
#include "common/Real.h"

namespace veldran {
namespace {

// Runs the access and returns the violation it must raise.
template <typename Access>
RangeViolation ViolationOf(Access access) {
  try {
    access();
  } catch (const RangeViolation& violation) {
    return violation;
  }
  // ADD_FAILURE records the failure and carries on, as a function that returns a value cannot use
  // gtest's fatal ASSERT macros. The placeholder violation then only has to satisfy the return
  // type.
  ADD_FAILURE() << "no range violation";
  return RangeViolation("none", 0, 0, 0);
}

void ExpectViolation(const RangeViolation& violation, const std::string& what,
                     const std::string& value, std::int64_t low, std::int64_t high) {
  EXPECT_EQ(violation.What(), what);
  EXPECT_EQ(violation.Value(), value);
  EXPECT_EQ(violation.Low(), low);
  EXPECT_EQ(violation.High(), high);
}

TEST(CheckedTable, EveryIndexFromFirstToLastHasItsOwnEntry) {
  CheckedTable<int, 1, 12> table("CarrierPhase");
  for (int h = 1; h <= 12; ++h) {
    EXPECT_EQ(table[h], 0) << "entries start at zero";
    table[h] = 100 + h;
  }
  // Reading back in a second loop, after all twelve writes, is what shows that no two indices
  // share storage; the const reference also makes these reads go through the const operator.
  const auto& readOnly = table;
  for (int h = 1; h <= 12; ++h) {
    EXPECT_EQ(readOnly[h], 100 + h);
  }
  EXPECT_EQ(table.First(), 1);
  EXPECT_EQ(table.Last(), 12);
  EXPECT_STREQ(table.Name(), "CarrierPhase");
}

TEST(CheckedTable, IndexJustOutsideEitherEndIsAViolation) {
  CheckedTable<Real, 1, 84> samples("Samples");
  const auto& readOnly = samples;
  ExpectViolation(ViolationOf([&] { samples[0] = 1.0; }), "Samples index", "0", 1, 84);
  ExpectViolation(ViolationOf([&] { (void)readOnly[85]; }), "Samples index", "85", 1, 84);
}

TEST(CheckedTable, TableStartingAtZero) {
  CheckedTable<int, 0, 3> table("Quadrant");
  table[0] = 7;
  table[3] = 9;
  EXPECT_EQ(table[0], 7);
  EXPECT_EQ(table[3], 9);
  ExpectViolation(ViolationOf([&] { table[-1] = 0; }), "Quadrant index", "-1", 0, 3);
  ExpectViolation(ViolationOf([&] { table[4] = 0; }), "Quadrant index", "4", 0, 3);
}

TEST(CheckedTable2D, EveryCellHasItsOwnEntry) {
  CheckedTable2D<int, 1, 36, 1, 4> spec("SpecRe");
  for (int k = 1; k <= 36; ++k) {
    for (int f = 1; f <= 4; ++f) {
      EXPECT_EQ(spec.At(k, f), 0) << "entries start at zero";
      // f stays below 10, so 10 * k + f differs for every cell: (3, 4) holds 34 and (4, 3) holds
      // 43, and swapped or overlapping cells would show.
      spec.At(k, f) = 10 * k + f;
    }
  }
  const auto& readOnly = spec;
  for (int k = 1; k <= 36; ++k) {
    for (int f = 1; f <= 4; ++f) {
      EXPECT_EQ(readOnly.At(k, f), 10 * k + f) << "cell " << k << ", " << f;
    }
  }
  spec.Fill(-1);
  EXPECT_EQ(spec.At(1, 1), -1);
  EXPECT_EQ(spec.At(36, 4), -1);
}

TEST(CheckedTable2D, EachIndexJustOutsideEitherEndIsAViolation) {
  CheckedTable2D<Real, 1, 36, 1, 4> spec("SpecIm");
  // One index at a time is out of bounds while the other stays valid, so the report must name the
  // one at fault.
  ExpectViolation(ViolationOf([&] { spec.At(0, 1) = 0; }), "SpecIm first index", "0", 1, 36);
  ExpectViolation(ViolationOf([&] { spec.At(37, 4) = 0; }), "SpecIm first index", "37", 1, 36);
  ExpectViolation(ViolationOf([&] { spec.At(1, 0) = 0; }), "SpecIm second index", "0", 1, 4);
  ExpectViolation(ViolationOf([&] { spec.At(36, 5) = 0; }), "SpecIm second index", "5", 1, 4);
}

TEST(RangeViolation, ReportNamesWhatTheValueAndTheBounds) {
  CheckedTable<int, 1, 12> table("CarrierPhase");
  const RangeViolation violation = ViolationOf([&] { table[13] = 0; });
  EXPECT_STREQ(violation.what(), "range check error: CarrierPhase index is 13, outside 1 .. 12");
  EXPECT_EQ(RunTimeErrorReport(violation),
            "Runtime error 201: range check error: CarrierPhase index is 13, outside 1 .. 12");
}

}  // namespace
}  // namespace veldran
