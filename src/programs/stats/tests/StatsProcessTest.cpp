// veldran-stats as a process: its files compared byte for byte across
// threads and shards, its refusals, Ctrl-C, and the replay of a run it
// names in the picture tool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "StatsProcess.h"

namespace veldran::stats_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::HasSubstr;

// Three noise levels and two orders: points that never err and take all
// their runs, points that stop after their first block, and one (2-PSK at
// noise 20, about 55 error marks a block) that stops several blocks in,
// where the shards' shares interleave.
const std::vector<std::string> Study = {
    "--sweep", "NoiseLevel=0,20,99", "--sweep", "PskOrder=2,8", "--runs", "8192", "--seed", "5"};

// The parameter is the text given to --min-errors: "0" makes every point take all its runs, "300"
// lets points stop early. One directory serves a whole test, so each way of doing the study needs
// its own name or it overwrites the files of an earlier one.
class SameBytes : public ::testing::TestWithParam<const char*> {
 protected:
  // The JSON and CSV of one way of doing the study.
  std::pair<std::string, std::string> Files(const std::string& name,
                                            const std::vector<std::string>& how,
                                            const std::vector<std::string>& environment = {}) {
    const auto arguments = Joined(Joined(Study, {"--min-errors", GetParam(), "--json",
                                                 name + ".json", "--csv", name + ".csv"}),
                                  how);
    const Outcome outcome = RunStats(arguments, dir_.Path(), environment);
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed run is only
    // recorded here and the reading of the files still follows.
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // The JSON comes first and the CSV second; the merged files are compared with first and second
    // in that order.
    return {ReadWholeFile(dir_ / (name + ".json")), ReadWholeFile(dir_ / (name + ".csv"))};
  }

  StatsDirectory dir_;
};

TEST_P(SameBytes, ForAnyThreadCountAndForShardsMerged) {
  // The run on one thread is the reference for everything below, the merged shards included.
  const auto one = Files("one", {"--threads", "1"});
  EXPECT_EQ(Files("two", {"--threads", "2"}), one);
  EXPECT_EQ(Files("seven", {"--threads", "7"}), one);

  for (const char* shard : {"1/3", "2/3", "3/3"}) {
    // shard[0] is the digit before the slash, so "2/3" writes part2.json. This holds only while
    // shard numbers have one digit.
    const std::string part = std::string("part") + shard[0] + ".json";
    // A shard is refused a --csv, so the parts are JSON only and the CSV is first written by the
    // merge.
    const Outcome outcome = RunStats(Joined(Study, {"--min-errors", GetParam(), "--shard", shard,
                                                    "--json", part, "--threads", "2"}),
                                     dir_.Path());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  }
  // The parts are given as 3, 1, 2, so the result cannot depend on naming them in shard order.
  const Outcome merged = RunStats({"merge", "part3.json", "part1.json", "part2.json", "--json",
                                   "merged.json", "--csv", "merged.csv"},
                                  dir_.Path());
  ASSERT_EQ(merged.exitCode, 0) << merged.err;
  EXPECT_EQ(ReadWholeFile(dir_ / "merged.json"), one.first);
  EXPECT_EQ(ReadWholeFile(dir_ / "merged.csv"), one.second);

  // The study is what it is meant to be: with the stop rule, one point
  // stops in the middle of its blocks; without, every point takes them all.
  const json result = json::parse(one.first);
  EXPECT_EQ(result["result"], "complete");
  std::vector<std::uint64_t> runs;
  for (const json& point : result["points"]) {
    runs.push_back(point["runs"]);
  }
  // The three checks below match the three kinds of point in the study: all 8192 runs, one block
  // of 1024, and something in between. At about 55 marks a block, five blocks give some 275 and
  // six some 330, so a minimum of 300 is reached near 6 * 1024 = 6144 runs, inside the open range
  // 2048 to 8192.
  if (std::string(GetParam()) == "0") {
    EXPECT_THAT(runs, ::testing::Each(8192u));
  } else {
    EXPECT_THAT(runs, ::testing::Contains(8192u));
    EXPECT_THAT(runs, ::testing::Contains(1024u));
    EXPECT_THAT(runs,
                ::testing::Contains(::testing::AllOf(::testing::Gt(2048u), ::testing::Lt(8192u))));
  }
}

// Every lane width this processor runs, on one thread and on eight, and its
// shards merged: the bytes of the scalar run.
TEST_P(SameBytes, ForEveryLaneWidth) {
  const auto scalar = Files("scalar", {"--threads", "1"}, {"VELDRAN_LANES=scalar"});
  for (const std::string width : {"2", "4", "8"}) {
    SCOPED_TRACE("VELDRAN_LANES=" + width);
    const std::vector<std::string> lanes = {"VELDRAN_LANES=" + width};
    const Outcome probe = RunStats({"--runs", "1"}, dir_.Path(), lanes);
    if (probe.exitCode == 2 &&
        probe.err.find("this processor runs lanes of") != std::string::npos) {
      continue;  // a width this processor lacks
    }
    EXPECT_EQ(Files("one" + width, {"--threads", "1"}, lanes), scalar);
    EXPECT_EQ(Files("eight" + width, {"--threads", "8"}, lanes), scalar);
    for (const char* shard : {"1/2", "2/2"}) {
      const std::string part = "part" + width + shard[0] + ".json";
      const Outcome outcome =
          RunStats(Joined(Study, {"--min-errors", GetParam(), "--shard", shard, "--json", part}),
                   dir_.Path(), lanes);
      ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    }
    const Outcome merged = RunStats({"merge", "part" + width + "2.json", "part" + width + "1.json",
                                     "--json", "merged" + width + ".json"},
                                    dir_.Path());
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    EXPECT_EQ(ReadWholeFile(dir_ / ("merged" + width + ".json")), scalar.first);
  }
}

// Each test of SameBytes runs twice, once without the stop rule and once with it.
INSTANTIATE_TEST_SUITE_P(MinErrors, SameBytes, ::testing::Values("0", "300"));

// The value must match exactly: "Scalar" with a capital is refused, and "1" is not taken as
// another way to say scalar.
TEST(StatsCommandLine, RefusesALaneWidthItDoesNotKnow) {
  StatsDirectory dir;
  for (const char* width : {"16", "1", "Scalar"}) {
    const Outcome outcome =
        RunStats({"--runs", "1"}, dir.Path(), {std::string("VELDRAN_LANES=") + width});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_THAT(outcome.err, HasSubstr(std::string("veldran-stats: VELDRAN_LANES=") + width +
                                       ": must be scalar, 2, 4 or 8"));
  }
}

// The message is a piece that standard error must contain, not its whole text, so a case can leave
// out the parts it does not care about.
struct Refusal {
  std::vector<std::string> arguments;
  std::string message;
};

TEST(StatsCommandLine, RefusesBadSweepsAndSetsWithTheirMessage) {
  const Refusal refusals[] = {
      {{"--sweep", "PskOrder=3"}, "'PskOrder=3': PskOrder cannot be 3: it takes 2, 4 or 8"},
      {{"--sweep", "WindowStart=36"},
       "'WindowStart=36': WindowStart cannot be 36: it takes 0 to 35"},
      {{"--sweep", "SoloHarmonic=7,8"},
       "'SoloHarmonic=7,8': SoloHarmonic cannot be 8: it takes 0 or an odd number from 7 to 29"},
      {{"--sweep", "Noise=1"}, "'Noise=1': no setting is called 'Noise'"},
      {{"--sweep", "NoiseLevel=0:99:0"}, "bad range '0:99:0': the step must be at least 1"},
      {{"--sweep", "NoiseLevel=9:3:1"}, "bad range '9:3:1'"},
      {{"--sweep", "NoiseLevel"}, "'NoiseLevel' is not NAME=LIST"},
      {{"--sweep", "NoiseLevel=1", "--sweep", "NoiseLevel=2"}, "NoiseLevel is swept twice"},
      {{"--set", "PskOrder=3"}, "'PskOrder=3': PskOrder cannot be 3: it takes 2, 4 or 8"},
      {{"--set", "SoloHarmonic=8"}, "SoloHarmonic cannot be 8"},
      {{"--shard", "4/3", "--json", "x.json"}, "'4/3' is not I/N"},
      {{"--shard", "1/2"}, "--shard needs --json"},
      {{"--shard", "1/2", "--json", "x.json", "--csv", "x.csv"}, "--shard writes only --json"},
      {{"--runs", "0"}, "--runs: must be at least 1"},
      {{"--threads", "0"}, "--threads: must be at least 1"},
      {{"--min-errors", "-1"}, "--min-errors: not an unsigned 64-bit decimal number"},
      {{"--settings", "missing.txt"}, "file missing.txt not found"},
      {{"--plot", "rate.svg"}, "--plot draws the rate against the first swept setting"},
      {{"--sweep", "PskOrder=2,4", "--plot", "rate.pdf"}, "a plot is an .svg or a .png file"},
      {{"--sweep", "PskOrder=2,4", "--plot", "rate.svg", "--reference"},
       "--reference needs NoiseLevel as the first --sweep"},
      {{"--sweep", "NoiseLevel=0:40:10", "--reference"},
       "--reference goes into --plot, --csv or --json"},
      {{"--sweep", "NoiseLevel=0:40:10", "--x-axis", "esn0"}, "--x-axis is that of --plot"},
      {{"--sweep", "NoiseLevel=0:40:10", "--x-axis", "db", "--plot", "r.svg"},
       "setting, esn0 or ebn0, not db"},
      {{"--sweep", "NoiseLevel=0:12:1", "--plot-carriers", "carriers.svg"},
       "at most 12; this sweep has 13 points"},
      {{"--sweep", "PskOrder=2,4", "--shard", "1/2", "--json", "x.json", "--plot", "x.svg"},
       "--shard writes only --json"},
      {{"--json", "-", "--csv", "-"}, "only one of the files can go to standard output"},
  };
  for (const Refusal& refusal : refusals) {
    StatsDirectory dir;
    const Outcome outcome = RunStats(refusal.arguments, dir.Path());
    const std::string command = ::testing::PrintToString(refusal.arguments);
    EXPECT_EQ(outcome.exitCode, 2) << command;
    EXPECT_THAT(outcome.err, HasSubstr(refusal.message)) << command;
    EXPECT_EQ(outcome.out, "") << command;
    EXPECT_THAT(dir.Files(), ::testing::ElementsAre("VELDRAN.txt")) << command;
  }
}

TEST(StatsCommandLine, HelpSaysHowToReplayARun) {
  StatsDirectory dir;
  const Outcome outcome = RunStats({"--help"}, dir.Path());
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_THAT(outcome.out, HasSubstr("veldran-snapshot --seed S --set"));
  EXPECT_THAT(outcome.out, HasSubstr("merge PART.json"));
}

// A file that fails as it is written (here: larger than the files this
// process may write, as on a full disk) is exit 1, and the others are
// written all the same.
TEST(StatsOutputs, AFileNotWrittenIsExitOneAndTheOthersAreWritten) {
  StatsDirectory dir;
  Launch launch = StatsLaunch(
      STATS_EXE, {"--runs", "100", "--json", "big.json", "--csv", "table.csv"}, dir.Path());
  launch.fileSizeLimit = 2048;  // above the CSV, below the JSON
  const Outcome outcome = RunToEnd(launch, std::chrono::seconds(60));
  EXPECT_EQ(outcome.exitCode, 1) << outcome.Describe();
  EXPECT_THAT(outcome.err, HasSubstr("cannot write big.json: File too large"));
  EXPECT_THAT(ReadWholeFile(dir / "table.csv"), HasSubstr("all runs,100,"));
  EXPECT_THAT(dir.Files(), ::testing::ElementsAre("VELDRAN.txt", "table.csv"));
}

// Every runs with an error mark the JSON names is pictured with its marks by
// the command it gives.
TEST(StatsOutputs, TheRunsWithErrorMarksReplayInThePictureTool) {
  StatsDirectory dir;
  const Outcome outcome = RunStats({"--set", "SoloHarmonic=13", "--sweep", "PskOrder=4,8", "--set",
                                    "NoiseLevel=30", "--runs", "300", "--json", "stats.json"},
                                   dir.Path());
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  const json result = json::parse(ReadWholeFile(dir / "stats.json"));
  int replayed = 0;
  for (const json& point : result["points"]) {
    ASSERT_EQ(point["errorRuns"].size(), 10u);
    for (const json& run : point["errorRuns"]) {
      const json values = ReplayedRun(run["replay"], dir.Path());
      EXPECT_EQ(values["seed"], run["seed"]);
      EXPECT_EQ(values["settings"], point["settings"]);
      EXPECT_EQ(MarksOn(values, 13), run["marks"]) << run["replay"];
      ++replayed;
    }
  }
  EXPECT_EQ(replayed, 20);
}

TEST(StatsInterrupt, CtrlCWritesWhatWasCountedMarkedPartialAndExits130) {
  StatsDirectory dir;
  const Outcome outcome = StoppedLongStudy(dir.Path(), SIGINT);
  EXPECT_EQ(outcome.exitCode, 130) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("interrupted"));
  const json result = json::parse(ReadWholeFile(dir / "stats.json"));
  EXPECT_EQ(result["result"], "partial");
  const json& counted = result["points"][0];
  EXPECT_EQ(counted["state"], "interrupted");
  EXPECT_GT(counted["runs"], 0u);
  EXPECT_EQ(counted["runs"].get<std::uint64_t>() % 1024, 0u);
  EXPECT_EQ(counted["decided"].get<std::uint64_t>() + counted["unplaced"].get<std::uint64_t>(),
            counted["runs"].get<std::uint64_t>() * 36);
  EXPECT_EQ(result["points"][1]["state"], "not run");
  EXPECT_THAT(ReadWholeFile(dir / "stats.csv"), HasSubstr(",interrupted,"));
}

// The program is held in a write to its full output pipe when the first
// Ctrl-C comes, so it cannot end by itself before the second. Its 3600
// points of one run each make rows enough to fill the pipe many times.
TEST(StatsInterrupt, ASecondCtrlCEndsAtOnce) {
  StatsDirectory dir;
  // NoiseLevel takes 100 values and WindowStart 36, which makes the 3600 points. Nothing may read
  // the output before the signals, as that would free the blocked write.
  ChildProcess stats(StatsLaunch(STATS_EXE,
                                 {"--sweep", "NoiseLevel=0:99:1", "--sweep", "WindowStart=0:35:1",
                                  "--runs", "1", "--threads", "2", "--json", "stats.json"},
                                 dir.Path()));
  // The pipe is full when what it holds stops growing at near its 64 KiB.
  int unread = 0;
  // Waits up to 300 * 100 ms = 30 s. Both conditions are needed: a size above 48 KiB may still be
  // growing, and an unchanged size alone may only mean that the program has not printed yet.
  for (int wait = 0; wait < 300; ++wait) {
    std::this_thread::sleep_for(100ms);
    const int now = stats.UnreadOutput();
    if (now > 48 * 1024 && now == unread) {
      break;
    }
    unread = now;
  }
  ASSERT_GT(unread, 48 * 1024);
  stats.Signal(SIGINT);
  // Two SIGINTs pending at once are delivered as one, so the first needs time to arrive before the
  // second is sent.
  std::this_thread::sleep_for(200ms);
  stats.Signal(SIGINT);
  const Outcome outcome = stats.Wait(30s);
  // The second signal must kill the program, rather than let it exit with 130 as after a single
  // Ctrl-C, and stats.json must not have been written.
  EXPECT_EQ(outcome.signal, SIGINT);
  EXPECT_THAT(dir.Files(), ::testing::ElementsAre("VELDRAN.txt"));
}

}  // namespace
}  // namespace veldran::stats_test
