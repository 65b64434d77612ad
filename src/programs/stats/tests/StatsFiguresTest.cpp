// What veldran-stats writes beside the counts: Es/N0 and the reference rate
// of every point as the statistics' functions round them, in the CSV, the
// JSON and the table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "StatsProcess.h"
#include "statistics/EsN0Figures.h"

namespace veldran::stats_test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

TEST(StatsFigures, EsN0AndTheReferenceAreTheFunctionsRoundedValues) {
  StatsDirectory dir;
  const Outcome outcome =
      RunStats({"--sweep", "NoiseLevel=0,1,10,37,99", "--sweep", "PskOrder=2,4,8", "--runs", "1",
                "--reference", "--csv", "r.csv", "--json", "r.json"},
               dir.Path());
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;

  const auto rows = CsvRows(ReadWholeFile(dir / "r.csv"));
  ASSERT_EQ(rows.size(), 16u);
  const std::size_t esN0 = ColumnOf(rows[0], "esn0_db_full_window");
  const std::size_t reference = ColumnOf(rows[0], "reference");
  const std::size_t level = ColumnOf(rows[0], "NoiseLevel");
  const std::size_t order = ColumnOf(rows[0], "PskOrder");
  ASSERT_LT(reference, rows[0].size());
  const json result = json::parse(ReadWholeFile(dir / "r.json"));
  EXPECT_THAT(result["esN0"].get<std::string>(),
              HasSubstr("42-sample analysis window (WindowStart 1 to 29)"));
  for (std::size_t p = 0; p < 15; ++p) {
    const std::vector<std::string>& row = rows[p + 1];
    const int L = std::stoi(row[level]);
    const int M = std::stoi(row[order]);
    SCOPED_TRACE(testing::Message() << "NoiseLevel " << L << ", PskOrder " << M);
    const std::optional<std::string> decibels = EsN0DecibelsText(L);
    EXPECT_EQ(row[esN0], decibels.value_or(""));
    EXPECT_EQ(row[reference], ReferenceRateText(M, L));
    const json& point = result["points"][p];
    EXPECT_EQ(point["esN0dB"], decibels ? json::parse(*decibels) : json(nullptr));
    EXPECT_EQ(point["reference"], json::parse(ReferenceRateText(M, L)));
    // The table shows the same figure, "inf" without noise.
    std::string shown = " ";
    shown.append(decibels.value_or("inf")).append(" ");
    EXPECT_THAT(outcome.out, HasSubstr(shown));
  }
  // Without --reference there is no reference column or field.
  ASSERT_EQ(RunStats({"--sweep", "NoiseLevel=10", "--runs", "1", "--csv", "plain.csv", "--json",
                      "plain.json"},
                     dir.Path())
                .exitCode,
            0);
  EXPECT_EQ(ColumnOf(CsvRows(ReadWholeFile(dir / "plain.csv"))[0], "reference"),
            CsvRows(ReadWholeFile(dir / "plain.csv"))[0].size());
  EXPECT_FALSE(json::parse(ReadWholeFile(dir / "plain.json"))["points"][0].contains("reference"));
}

// veldran-stats run in a directory of its own, and its JSON read.
struct Counted {
  Outcome outcome;
  json result;
};

Counted CountAndRead(std::vector<std::string> arguments) {
  StatsDirectory dir;
  arguments.insert(arguments.end(), {"--json", "r.json"});
  Counted counted{RunStats(arguments, dir.Path()), json()};
  if (counted.outcome.exitCode == 0) {
    counted.result = json::parse(ReadWholeFile(dir / "r.json"));
  }
  return counted;
}

// The rate that counts the unplaced decisions as errors, and the design
// effect with its interval, beside the plain rate.
TEST(StatsFigures, TheRateWithUnplacedAndTheDesignEffectStandBesideTheRate) {
  // Without noise a window from sample 35 errs on its own and leaves some
  // decisions without a plane point.
  const Counted counted = CountAndRead({"--set", "NoiseLevel=0", "--set", "WindowStart=35",
                                        "--sweep", "PskOrder=4", "--runs", "2048"});
  const Outcome& outcome = counted.outcome;
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  const json& point = counted.result["points"][0];
  const double decided = point["decided"];
  const double errors = point["errors"];
  const double unplaced = point["unplaced"];
  ASSERT_GT(unplaced, 0);
  EXPECT_EQ(point["rateWithUnplaced"].get<double>(), (errors + unplaced) / (decided + unplaced));
  ASSERT_TRUE(point["designEffect"].is_number());
  const double effect = std::max(1.0, point["designEffect"].get<double>());
  const auto interval = point["interval"].get<std::vector<double>>();
  const auto cluster = point["clusterInterval"].get<std::vector<double>>();
  EXPECT_LE(cluster[0], interval[0]);
  EXPECT_GE(cluster[1], interval[1]);
  EXPECT_GE(point["errorSquares"].get<double>(), errors);
  EXPECT_GT(effect, 1.0);
  EXPECT_THAT(outcome.out, HasSubstr("deff"));
  EXPECT_THAT(outcome.out, HasSubstr("w/unplaced"));
}

}  // namespace
}  // namespace veldran::stats_test
