// A whole result read back from its JSON, to count on from it or to write
// its outputs again, and the table's columns at the largest counts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "pool/StudyPool.h"
#include "results/ResultJson.h"
#include "results/ResultTable.h"
#include "results/tests/StoppedCount.h"
#include "study/tests/SmallStudy.h"

namespace veldran {
namespace {

using ::testing::HasSubstr;

constexpr const char* Version = "9.9.9";

TEST(ReadCountsJson, GivesBackAWholeResultCompleteOrPartialByteForByte) {
  for (const bool stopEarly : {false, true}) {
    for (const bool reference : {false, true}) {
      SCOPED_TRACE(testing::Message() << (stopEarly ? "partial" : "complete")
                                      << (reference ? ", with the reference" : ""));
      const StudyResult result = CountedWholeOrStopped(SmallStudy(), Shard{}, stopEarly);
      ASSERT_EQ(result.Partial(), stopEarly);
      const std::string text = ResultJson(result, Version, ResultColumns{reference});
      auto read = ReadCountsJson(text, Version);
      ASSERT_TRUE(std::holds_alternative<StudyResult>(read)) << std::get<std::string>(read);
      const StudyResult& again = std::get<StudyResult>(read);
      EXPECT_FALSE(again.shard.part);
      EXPECT_EQ(ResultJson(again, Version, ResultColumns{reference}), text);
      for (std::size_t p = 0; p < again.points.size(); ++p) {
        const PointTally& tally = again.points[p].tally;
        EXPECT_EQ(tally.NextBlock(), result.points[p].tally.NextBlock()) << p;
        EXPECT_EQ(tally.State(), result.points[p].tally.State()) << p;
      }
    }
  }
}

// Counting on from a partial result read back gives the complete one.
TEST(ReadCountsJson, APartialResultCountedOnIsTheCompleteOne) {
  const StudyResult partial = CountedWholeOrStopped(SmallStudy(), Shard{}, true);
  auto read = ReadCountsJson(ResultJson(partial, Version), Version);
  ASSERT_TRUE(std::holds_alternative<StudyResult>(read)) << std::get<std::string>(read);
  StudyListener quiet;
  const std::atomic<bool> running{false};
  const StudyRun resumed = RunStudy(std::get<StudyResult>(std::move(read)), 3, running, quiet);
  EXPECT_EQ(ResultJson(resumed.result, Version),
            ResultJson(CountedWholeOrStopped(SmallStudy(), Shard{}, false), Version));
}

TEST(ReadCountsJson, RefusesAWholeResultThatIsNotWhatItsCountsGive) {
  const std::string text = ResultJson(CountedWholeOrStopped(SmallStudy(), Shard{}, false), Version);
  const struct {
    const char* what;
    std::string from;
    std::string to;
    std::string message;
  } cases[] = {
      {"a rate changed", "\"rate\": ", "\"rate\": 1", "is not what its counts give"},
      {"a key twice", "\"format\": 3,", "\"format\": 1, \"format\": 3,",
       "'format' is given twice in one object"},
      {"another version", "\"version\": \"9.9.9\"", "\"version\": \"1.0\"",
       "written by veldran-stats 1.0, not 9.9.9"},
      {"runs not in whole blocks", "\"runs\": 3000,", "\"runs\": 2999,",
       "its runs are not whole blocks of its study"},
      {"a result of no known kind", "\"result\": \"complete\"", "\"result\": \"done\"",
       "not a result of veldran-stats"},
  };
  for (const auto& c : cases) {
    std::string forged = text;
    const std::size_t at = forged.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    forged.replace(at, c.from.size(), c.to);
    auto read = ReadCountsJson(forged, Version);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.what;
    EXPECT_THAT(std::get<std::string>(read), HasSubstr(c.message)) << c.what;
  }
}

// The columns of a row, split at their blanks.
std::vector<std::string> Columns(const std::string& line) {
  std::istringstream words(line);
  return {std::istream_iterator<std::string>(words), {}};
}

// At the largest counts a point can reach, every column keeps a blank before
// it and ends where its heading ends: rows are printed as points finish, so
// the widths come from the study before anything is counted.
TEST(ResultTable, KeepsItsColumnsApartAtTheLargestCounts) {
  for (const std::uint64_t runs : {std::uint64_t{50'000'000}, MostRuns}) {
    SCOPED_TRACE(runs);
    Study study = SmallStudy();
    study.sweeps.clear();
    study.runs = runs;
    study.minErrors = 0;
    BlockCount all;
    all.runs = runs;
    for (auto& carrier : all.counts.decided) {
      carrier.fill(runs - 7);
    }
    for (auto& carrier : all.counts.errors) {
      carrier.fill(runs / 3);
    }
    all.errorSquares = all.counts.TotalErrors();
    for (auto& carrier : all.counts.unplaced) {
      carrier.fill(7);
    }
    PointTally tally(study, Shard{}, false);
    tally.FoldSum(study.BlockCount(), all);
    const PointResult point{study.base, tally};
    const ResultTable table(study);
    const std::string header = table.Header();
    const std::string row = table.Row(point, 123456789012.0);
    const std::vector<std::string> columns = Columns(row);
    // Es/N0, Eb/N0, runs, decided, errors, unplaced, rate, the interval's
    // two ends, deff, w/unplaced, runs/s.
    ASSERT_EQ(columns.size(), 12u) << row;
    EXPECT_EQ(columns[2], std::to_string(runs));
    EXPECT_EQ(columns[3], std::to_string((runs - 7) * 36));
    EXPECT_EQ(columns[4], std::to_string(runs / 3 * 36));
    EXPECT_EQ(columns[5], std::to_string(7 * 36));
    EXPECT_EQ(columns[11], "123456789012");
    // Each count ends under the end of its heading.
    for (const char* heading : {" runs", " decided", " errors", " unplaced"}) {
      const std::size_t end = header.find(heading) + std::string(heading).size();
      EXPECT_EQ(row[end - 1] != ' ' && (end == row.size() || row[end] == ' '), true)
          << heading << "\n"
          << header << "\n"
          << row;
    }
  }
}

}  // namespace
}  // namespace veldran
