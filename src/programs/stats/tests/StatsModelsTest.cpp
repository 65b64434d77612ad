// veldran-stats with a variant of the model and with --explain, as a
// process: the variant named in every output and its runs replayed by the
// picture tool, parts of another model refused by merge, the chain's
// shards merged to the whole's bytes, its last step the plain count, its
// losses, and the same bytes at every lane width.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "StatsProcess.h"

namespace veldran::stats_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::HasSubstr;

TEST(StatsModels, AVariantIsNamedInEveryOutputAndItsRunsReplayInThePictureTool) {
  StatsDirectory dir;
  const Outcome outcome =
      RunStats({"--set", "SoloHarmonic=13", "--set", "NoiseLevel=40", "--sweep", "PskOrder=4,8",
                "--runs", "400", "--noise", "gaussian", "--detector", "ideal", "--json", "v.json",
                "--csv", "v.csv", "--csv-long", "v-long.csv"},
               dir.Path());
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("; model noise gaussian, detector ideal"));
  const json result = json::parse(ReadWholeFile(dir / "v.json"));
  EXPECT_EQ(result["arguments"]["noise"], "gaussian");
  EXPECT_EQ(result["arguments"]["detector"], "ideal");
  EXPECT_EQ(result["model"], json({{"noise", "gaussian"}, {"detector", "ideal"}}));
  for (const char* file : {"v.csv", "v-long.csv"}) {
    const auto rows = CsvRows(ReadWholeFile(dir / file));
    const std::size_t noise = ColumnOf(rows[0], "noise");
    const std::size_t detector = ColumnOf(rows[0], "detector");
    ASSERT_LT(detector, rows[0].size()) << file;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r][noise], "gaussian") << file;
      EXPECT_EQ(rows[r][detector], "ideal") << file;
    }
  }
  int replayed = 0;
  for (const json& point : result["points"]) {
    for (const json& run : point["errorRuns"]) {
      ASSERT_THAT(run["replay"].get<std::string>(),
                  HasSubstr(" --noise gaussian --detector ideal"));
      const json values = ReplayedRun(run["replay"], dir.Path());
      EXPECT_EQ(values["model"], result["model"]);
      EXPECT_EQ(MarksOn(values, 13), run["marks"]) << run["replay"];
      ++replayed;
    }
  }
  EXPECT_EQ(replayed, 20);
}

TEST(StatsModels, MergeRefusesPartsOfAnotherModel) {
  StatsDirectory dir;
  const std::vector<std::string> study = {"--runs", "2048", "--min-errors", "0"};
  ASSERT_EQ(RunStats(Joined(study, {"--shard", "1/2", "--json", "a.json"}), dir.Path()).exitCode,
            0);
  const struct {
    std::vector<std::string> model;
    const char* refusal;
  } cases[] = {
      {{"--noise", "centred"}, "b.json: its model noise centred, not the modem's own as in a.json"},
      {{"--detector", "exact-sectors"},
       "b.json: its model detector exact-sectors, not the modem's own as in a.json"},
      {{"--explain"}, "b.json: it explains its rates (--explain), not so as in a.json"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(
        RunStats(Joined(Joined(study, c.model), {"--shard", "2/2", "--json", "b.json"}), dir.Path())
            .exitCode,
        0);
    const Outcome merged = RunStats({"merge", "a.json", "b.json", "--csv", "m.csv"}, dir.Path());
    EXPECT_EQ(merged.exitCode, 2);
    EXPECT_THAT(merged.err, HasSubstr(c.refusal));
  }
}

TEST(StatsModels, TheModelsOptionsAreCheckedAsTheStudyIs) {
  StatsDirectory dir;
  const struct {
    std::vector<std::string> arguments;
    const char* refusal;
  } cases[] = {
      {{"--noise", "white"}, "--noise: must be spec, centred or gaussian: white"},
      {{"--explain", "--noise", "gaussian"}, "--explain: counts its own five models"},
      {{"--explain-at", "0.01"}, "--explain-at: is the rate of --explain's losses"},
      {{"--explain", "--explain-at", "2"}, "--explain-at: must be a rate between 0 and 1"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunStats(Joined(c.arguments, {"--runs", "1"}), dir.Path());
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_THAT(outcome.err, HasSubstr(c.refusal));
  }
}

// Three levels of noise and two orders, 8 blocks a point and a stop rule
// that ends some points early.
const std::vector<std::string> Explained = {
    "--sweep",  "NoiseLevel=10,20,30", "--sweep", "PskOrder=2,4", "--runs",
    "8192",     "--min-errors",        "600",     "--seed",       "11",
    "--explain"};

TEST(StatsExplain, ShardsMergedAreTheWholeAndItsLastStepIsThePlainCount) {
  StatsDirectory dir;
  const std::vector<std::string> files = {"--json", "w.json",     "--csv",
                                          "w.csv",  "--csv-long", "w-long.csv"};
  const Outcome whole = RunStats(Joined(Explained, files), dir.Path());
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  for (const char* shard : {"1/3", "2/3", "3/3"}) {
    const std::string part = std::string("part") + shard[0] + ".json";
    ASSERT_EQ(RunStats(Joined(Explained, {"--shard", shard, "--json", part}), dir.Path()).exitCode,
              0);
  }
  const Outcome merged = RunStats({"merge", "part2.json", "part3.json", "part1.json", "--json",
                                   "m.json", "--csv", "m.csv", "--csv-long", "m-long.csv"},
                                  dir.Path());
  ASSERT_EQ(merged.exitCode, 0) << merged.err;
  EXPECT_EQ(ReadWholeFile(dir / "m.json"), ReadWholeFile(dir / "w.json"));
  EXPECT_EQ(ReadWholeFile(dir / "m.csv"), ReadWholeFile(dir / "w.csv"));
  EXPECT_EQ(ReadWholeFile(dir / "m-long.csv"), ReadWholeFile(dir / "w-long.csv"));

  // The plain study: the same counts, its CSV the explained one's first
  // columns, its JSON the explained one's without the chain.
  std::vector<std::string> plain(Explained.begin(), Explained.end() - 1);
  ASSERT_EQ(
      RunStats(Joined(plain, {"--json", "p.json", "--csv", "p.csv", "--csv-long", "p-long.csv"}),
               dir.Path())
          .exitCode,
      0);
  for (const auto& [explained, counted] :
       {std::pair{"w.csv", "p.csv"}, std::pair{"w-long.csv", "p-long.csv"}}) {
    const auto rows = CsvRows(ReadWholeFile(dir / explained));
    const auto plainRows = CsvRows(ReadWholeFile(dir / counted));
    std::size_t r = 0;
    for (const auto& row : rows) {
      if (std::string(explained) == "w-long.csv" && row[ColumnOf(rows[0], "harmonic")].empty()) {
        continue;  // a step's row of the long form
      }
      ASSERT_LT(r, plainRows.size());
      EXPECT_EQ(std::vector<std::string>(row.begin(),
                                         row.begin() + static_cast<long>(plainRows[r].size())),
                plainRows[r])
          << explained << " row " << r;
      ++r;
    }
    EXPECT_EQ(r, plainRows.size()) << explained;
  }
  json withChain = json::parse(ReadWholeFile(dir / "w.json"));
  withChain["arguments"].erase("explain");
  withChain["arguments"].erase("explain-at");
  withChain.erase("explain");
  for (json& point : withChain["points"]) {
    point.erase("explain");
  }
  EXPECT_EQ(withChain, json::parse(ReadWholeFile(dir / "p.json")));
}

TEST(StatsExplain, GivesEachStepsLossWhereNoiseLevelIsSwept) {
  StatsDirectory dir;
  const Outcome outcome = RunStats(
      {"--set", "PskOrder=4", "--sweep", "NoiseLevel=10:30:5", "--runs", "4096", "--min-errors",
       "0", "--explain", "--explain-at", "0.02", "--json", "e.json", "--csv", "e.csv"},
      dir.Path());
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_THAT(outcome.out,
              HasSubstr("loss at 2.000e-02 (Es/N0 there less the textbook's): shape "));
  const json result = json::parse(ReadWholeFile(dir / "e.json"));
  EXPECT_EQ(result["explain"]["at"], 0.02);
  ASSERT_EQ(result["explain"]["curves"].size(), 1u);
  const json& curve = result["explain"]["curves"][0];
  for (const char* step : {"shape", "mean", "rounding", "spec"}) {
    ASSERT_TRUE(curve["lossDb"][step].is_number()) << step;
    // The loss is the step's Es/N0 at the rate less the textbook's, to 0.01
    // dB as each is written.
    EXPECT_NEAR(
        curve["lossDb"][step].get<double>(),
        curve["esN0dBAtRate"][step].get<double>() - curve["esN0dBAtRate"]["textbook"].get<double>(),
        0.0101)
        << step;
  }
  // The one-sided draws' mean costs the most at four phases.
  EXPECT_GT(curve["lossDb"]["mean"].get<double>(), 0.1);
  const auto rows = CsvRows(ReadWholeFile(dir / "e.csv"));
  EXPECT_LT(ColumnOf(rows[0], "spec_loss_db"), rows[0].size());
  EXPECT_LT(ColumnOf(rows[0], "textbook_reference"), rows[0].size());
}

// Every lane width this processor runs gives the scalar run's bytes, for a
// variant and for the chain.
TEST(StatsModels, TheSameBytesForEveryLaneWidth) {
  StatsDirectory dir;
  for (const std::vector<std::string>& model :
       {std::vector<std::string>{"--explain"},
        std::vector<std::string>{"--noise", "gaussian", "--detector", "exact-sectors"},
        std::vector<std::string>{"--noise", "centred", "--detector", "ideal"}}) {
    const std::vector<std::string> study =
        Joined({"--sweep", "PskOrder=2,8", "--set", "NoiseLevel=30", "--runs", "3000",
                "--min-errors", "0", "--json", "l.json"},
               model);
    ASSERT_EQ(RunStats(study, dir.Path(), {"VELDRAN_LANES=scalar"}).exitCode, 0);
    const std::string scalar = ReadWholeFile(dir / "l.json");
    for (const std::string width : {"2", "4", "8"}) {
      const Outcome outcome = RunStats(study, dir.Path(), {"VELDRAN_LANES=" + width});
      if (outcome.exitCode == 2 &&
          outcome.err.find("this processor runs lanes of") != std::string::npos) {
        continue;  // a width this processor lacks
      }
      ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
      EXPECT_EQ(ReadWholeFile(dir / "l.json"), scalar) << model.front() << " in lanes of " << width;
    }
  }
}

// A study of a variant or of the chain stopped by Ctrl-C and resumed from
// what it wrote, as a whole or as a shard's part, gives the bytes of the
// study never stopped: the squares by carrier and frame and the chain's
// sums are read back and counted on.
TEST(StatsModels, AStudyStoppedAndResumedGivesTheBytesOfOneNeverStopped) {
  StatsDirectory dir;
  const std::vector<std::string> study = {
      "--sweep", "NoiseLevel=20,30", "--sweep", "PskOrder=2,8", "--runs",
      "10000",   "--min-errors",     "0",       "--threads",    "1"};
  for (const std::vector<std::string>& model :
       {std::vector<std::string>{"--explain"},
        std::vector<std::string>{"--noise", "gaussian", "--detector", "ideal"}}) {
    for (const bool part : {false, true}) {
      SCOPED_TRACE(model.front() + (part ? " as a part" : ""));
      const std::vector<std::string> asked =
          Joined(Joined(study, model),
                 part ? std::vector<std::string>{"--shard", "1/2"} : std::vector<std::string>{});
      ASSERT_EQ(RunStats(Joined(asked, {"--json", "whole.json"}), dir.Path()).exitCode, 0);
      ChildProcess stats(
          StatsLaunch(STATS_EXE, Joined(asked, {"--json", "stopped.json"}), dir.Path()));
      ASSERT_TRUE(stats.AwaitOutput("runs/s\n", 20s)) << stats.Wait(0ms).Describe();
      stats.RunsFor(50ms);
      stats.Signal(SIGINT);
      const Outcome stopped = stats.Wait(30s);
      ASSERT_TRUE(stopped.ExitedWith(130)) << stopped.Describe();
      const Outcome resumed =
          RunStats(Joined(asked, {"--json", "final.json", "--resume", "stopped.json"}), dir.Path());
      ASSERT_EQ(resumed.exitCode, 0) << resumed.Describe();
      EXPECT_EQ(ReadWholeFile(dir / "final.json"), ReadWholeFile(dir / "whole.json"));
    }
  }
}

}  // namespace
}  // namespace veldran::stats_test
