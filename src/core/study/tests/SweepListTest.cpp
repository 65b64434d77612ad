/*
 * Runs ParseSweepList over two tables of texts, one it must accept and one it must refuse. An
 * accepted text has to give an Ok result with exactly the expected values in their order; a
 * refused one has to give the whole expected message and no values. Together the rows pin the
 * grammar: a single value, a comma list or start:stop:step, with numbers up to 99 written in
 * decimal digits only.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/SweepList.h"

namespace veldran {
namespace {

// Keeps each value not above stop, so stop itself appears only when whole steps reach it: 0, 99, 3
// ends in 99, but 0, 10, 3 would end in 9. The step must be positive, or the loop never ends once
// entered.
std::vector<int> Stepped(int start, int stop, int step) {
  std::vector<int> values;
  for (int value = start; value <= stop; value += step) {
    values.push_back(value);
  }
  return values;
}

struct AcceptedSweep {
  std::string text;
  std::vector<int> values;
};

// A list keeps the order it was typed in (8,2,4 is not sorted), and a step may overshoot the stop:
// 3:4:10 gives just 3.
TEST(ParseSweepList, AcceptsValuesListsAndRanges) {
  const AcceptedSweep accepted[] = {
      {"10", {10}},
      {"0", {0}},
      {"99", {99}},
      {"007", {7}},
      {"2,4,8", {2, 4, 8}},
      {"8,2,4", {8, 2, 4}},
      {"0,99", {0, 99}},
      {"0:99:3", Stepped(0, 99, 3)},
      {"0:10:3", {0, 3, 6, 9}},
      {"1:10:3", {1, 4, 7, 10}},
      {"5:5:1", {5}},
      {"3:4:10", {3}},
      {"0:99:99", {0, 99}},
      {"0:99:1", Stepped(0, 99, 1)},
  };
  for (const AcceptedSweep& sweep : accepted) {
    SCOPED_TRACE(sweep.text);
    const SweepList parsed = ParseSweepList(sweep.text);
    EXPECT_TRUE(parsed.Ok()) << parsed.error;
    EXPECT_EQ(parsed.values, sweep.values);
  }
}

struct RefusedSweep {
  std::string text;
  std::string error;
};

// Items count from 1, and duplicates are found by value, not spelling: in 7,1,07 items 1 and 3
// clash. The value of twenty nines exceeds 64 bits and must still be reported as too large, not
// wrap into range.
TEST(ParseSweepList, RefusesWithAMessageThatNamesTheFault) {
  const RefusedSweep refused[] = {
      {"", "empty sweep: give a value (10), a list (2,4,8) or a range (0:99:3)"},
      {"0:99:0", "bad range '0:99:0': the step must be at least 1"},
      {"9:3:1", "bad range '9:3:1': the start 9 is above the stop 3"},
      {"0:99", "bad range '0:99': a range has the three fields start:stop:step"},
      {"0:9:1:2", "bad range '0:9:1:2': a range has the three fields start:stop:step"},
      {":9:1", "bad range ':9:1': the start is empty"},
      {"0::1", "bad range '0::1': the stop is empty"},
      {"0:9:", "bad range '0:9:': the step is empty"},
      {"0:100:1", "bad range '0:100:1': the stop is 100, above the largest value 99"},
      {"0:9:100", "bad range '0:9:100': the step is 100, above the largest value 99"},
      {"0:9:-1", "bad range '0:9:-1': the step '-1' is not written in decimal digits only"},
      {"0: 9:1", "bad range '0: 9:1': the stop ' 9' is not written in decimal digits only"},
      {"2,4,4", "bad list '2,4,4': 4 is given twice, as item 2 and as item 3"},
      {"7,1,07", "bad list '7,1,07': 7 is given twice, as item 1 and as item 3"},
      {"2,,4", "bad list '2,,4': item 2 is empty"},
      {"2,4,", "bad list '2,4,': item 3 is empty"},
      {",2", "bad list ',2': item 1 is empty"},
      {"2, 4", "bad list '2, 4': item 2 ' 4' is not written in decimal digits only"},
      {"1,100", "bad list '1,100': item 2 is 100, above the largest value 99"},
      {"+3", "bad value '+3': only decimal digits are allowed"},
      {"-1", "bad value '-1': only decimal digits are allowed"},
      {" 10", "bad value ' 10': only decimal digits are allowed"},
      {"1e1", "bad value '1e1': only decimal digits are allowed"},
      {"100", "bad value '100': above the largest value 99"},
      {"99999999999999999999", "bad value '99999999999999999999': above the largest value 99"},
      {"0:9:1,20", "bad sweep '0:9:1,20': a range and a list cannot be mixed"},
  };
  for (const RefusedSweep& sweep : refused) {
    SCOPED_TRACE(sweep.text);
    const SweepList parsed = ParseSweepList(sweep.text);
    EXPECT_FALSE(parsed.Ok());
    EXPECT_EQ(parsed.error, sweep.error);
    EXPECT_TRUE(parsed.values.empty());
  }
}

}  // namespace
}  // namespace veldran
