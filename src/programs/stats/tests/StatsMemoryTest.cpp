// veldran-stats's memory, measured from outside: its files add nothing that
// grows with the grid, and the memory check's estimate follows the peak.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>

#include "StatsProcess.h"

namespace veldran::stats_test {
namespace {

// A grid of 3,600 points, one run a point: the points' memory well above
// the process's own.
const std::vector<std::string> Grid = {
    "--sweep", "NoiseLevel=0:99:1", "--sweep", "WindowStart=0:35:1", "--runs",
    "1",       "--threads",         "2"};

long PeakKb(const std::vector<std::string>& arguments, const StatsDirectory& dir) {
  const Outcome outcome = RunStats(arguments, dir.Path());
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  return outcome.peakResidentKb;
}

// The memory the check says the grid needs, in kB, from its refusal.
double EstimatedKb(const std::vector<std::string>& arguments, const StatsDirectory& dir) {
  const Outcome outcome =
      RunStats(Joined(arguments, {"--check"}), dir.Path(), {"VELDRAN_MEMORY_LIMIT=1"});
  EXPECT_EQ(outcome.exitCode, 2);
  std::smatch found;
  const std::regex needs("needs about ([0-9.]+) MiB");
  if (!std::regex_search(outcome.err, found, needs)) {
    ADD_FAILURE() << outcome.err;
    return 0;
  }
  return std::stod(found[1]) * 1024;
}

TEST(StatsMemory, FilesDoNotGrowWithTheGridAndTheEstimateFollowsThePeak) {
#ifdef VELDRAN_SLOW_CHILDREN
  // Sanitizers keep freed memory quarantined, so the peak grows with what
  // was freed, and they make the grid's runs minutes long: nothing here
  // could be measured.
  GTEST_SKIP() << "the peak is not the program's own under the sanitizers";
#endif
  StatsDirectory dir;
  for (const bool explain : {false, true}) {
    SCOPED_TRACE(explain ? "explained" : "the spec's model");
    const auto grid = explain ? Joined(Grid, {"--explain"}) : Grid;
    const long tableKb = PeakKb(grid, dir);
    const auto all = Joined(grid, {"--json", "r.json", "--csv", "r.csv", "--csv-long", "l.csv"});
    const long filesKb = PeakKb(all, dir);
    const double estimateKb = EstimatedKb(all, dir);
    std::cout << "peak resident size: " << tableKb << " kB with the table alone, " << filesKb
              << " kB with --json --csv --csv-long; estimated " << estimateKb << " kB\n";
    EXPECT_LE(filesKb, 2 * tableKb);
    EXPECT_GE(estimateKb, static_cast<double>(filesKb));
    EXPECT_LE(estimateKb, 1.5 * static_cast<double>(filesKb));
  }
}

}  // namespace
}  // namespace veldran::stats_test
