#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "statistics/DpskErrorRate.h"
#include "statistics/EsN0.h"
#include "statistics/EsN0Figures.h"
#include "statistics/tests/EsN0Table.h"

namespace veldran {
namespace {

constexpr int Alphabets[] = {2, 4, 8};

// A row of the table: the level, Es/N0 in dB ("inf" without noise) and the
// reference rate of each alphabet.
std::string TableRow(int noiseLevel) {
  std::string row = std::to_string(noiseLevel);
  row.append(" ").append(EsN0DecibelsText(noiseLevel).value_or("inf"));
  for (const int m : Alphabets) {
    row.append(" ").append(ReferenceRateText(m, noiseLevel));
  }
  return row;
}

std::vector<std::string> KeptRows() {
  std::vector<std::string> rows;
  std::istringstream lines(EsN0TableText);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.front() != '#') {
      rows.push_back(line);
    }
  }
  return rows;
}

// Every figure this C library gives, against the table: a libm whose log10,
// exp or cos puts a value on the other side of a rounding boundary fails
// here, before two front ends write different files.
TEST(EsN0Figures, EveryLevelAndAlphabetAsTheKeptTable) {
  const std::vector<std::string> kept = KeptRows();
  ASSERT_EQ(kept.size(), 100u);
  for (int level = 0; level <= 99; ++level) {
    EXPECT_EQ(TableRow(level), kept[level]) << "NoiseLevel " << level;
  }
}

// The rounded text stands for the functions' own values: within half its
// last digit.
TEST(EsN0Figures, TextIsTheFunctionsValueRounded) {
  for (int level = 1; level <= 99; ++level) {
    SCOPED_TRACE(level);
    const double decibels = 10.0 * std::log10(ModelEsN0(level));
    EXPECT_NEAR(std::strtod(EsN0DecibelsText(level)->c_str(), nullptr), decibels, 0.005 + 1e-12);
    for (const int m : Alphabets) {
      const double rate = DpskSymbolErrorRate(m, ModelEsN0(level));
      const double written = std::strtod(ReferenceRateText(m, level).c_str(), nullptr);
      if (rate < std::numeric_limits<double>::min()) {
        EXPECT_EQ(written, 0.0) << "M " << m;
        continue;
      }
      const double lastDigit = std::pow(10.0, std::floor(std::log10(rate)) - 6.0);
      EXPECT_NEAR(written, rate, 0.5 * lastDigit * 1.0000001) << "M " << m;
    }
  }
}

TEST(EsN0Figures, NoNoiseIsInfiniteAndErrsNever) {
  EXPECT_EQ(EsN0Decibels(0), HUGE_VAL);
  EXPECT_EQ(EsN0DecibelsText(0), std::nullopt);
  for (const int m : Alphabets) {
    EXPECT_EQ(ReferenceRateText(m, 0), "0");
  }
}

TEST(EsN0Figures, MappingHoldsOverFullWindowsOnly) {
  for (int start = 0; start <= 35; ++start) {
    EXPECT_EQ(EsN0MappingHolds(start), start >= 1 && start <= 29) << start;
  }
}

}  // namespace
}  // namespace veldran
