// The plots of veldran-stats as files: a PNG that decodes, an SVG that
// parses and says what it shows, and what happens without gnuplot.
#include <expat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "StatsProcess.h"

namespace veldran::stats_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The picture's size, or 0 x 0 when it does not decode.
std::pair<png_uint_32, png_uint_32> DecodedSize(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    return {0, 0};
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  const bool decoded = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  const std::pair<png_uint_32, png_uint_32> size{image.width, image.height};
  png_image_free(&image);
  return decoded ? size : std::pair<png_uint_32, png_uint_32>{0, 0};
}

// All the text of an SVG document, or nothing when it does not parse.
std::optional<std::string> SvgText(const std::string& bytes) {
  std::string text;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &text);
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* characters, int length) {
    static_cast<std::string*>(data)->append(characters, static_cast<std::size_t>(length));
  });
  const bool parsed =
      XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return parsed ? std::optional<std::string>(text) : std::nullopt;
}

const std::vector<std::string> PlottedStudy = {
    "--sweep", "NoiseLevel=0:40:10", "--sweep", "PskOrder=2,8", "--runs", "2048"};

TEST(StatsPlots, AreAPngThatDecodesAndAnSvgThatParses) {
  StatsDirectory dir;
  std::vector<std::string> arguments = PlottedStudy;
  for (const char* more :
       {"--plot", "rate.png", "--reference", "--plot-carriers", "carriers.svg"}) {
    arguments.emplace_back(more);
  }
  ASSERT_EQ(RunStats(arguments, dir.Path()).exitCode, 0);
  const auto [width, height] = DecodedSize(ReadWholeFile(dir / "rate.png"));
  EXPECT_GT(width, 400u);
  EXPECT_GT(height, 300u);

  const auto text = SvgText(ReadWholeFile(dir / "carriers.svg"));
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, HasSubstr("harmonic of the carrier"));
  // One curve a point, named by its swept settings, and no errors at all
  // without noise.
  EXPECT_THAT(*text, HasSubstr("NoiseLevel 0, PskOrder 2"));
  EXPECT_THAT(*text, HasSubstr("NoiseLevel 40, PskOrder 8"));
  EXPECT_THAT(*text, HasSubstr("upper bound (0 errors)"));
}

TEST(StatsPlots, TheRatePlotHasACurveAndAReferencePerOrder) {
  StatsDirectory dir;
  std::vector<std::string> arguments = PlottedStudy;
  for (const char* more : {"--plot", "rate.svg", "--reference"}) {
    arguments.emplace_back(more);
  }
  ASSERT_EQ(RunStats(arguments, dir.Path()).exitCode, 0);
  const auto text = SvgText(ReadWholeFile(dir / "rate.svg"));
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, HasSubstr("NoiseLevel"));
  EXPECT_THAT(*text, HasSubstr("PskOrder 2"));
  EXPECT_THAT(*text, HasSubstr("PskOrder 8"));
  EXPECT_THAT(*text, HasSubstr("2-DPSK reference, same Es/N0"));
  EXPECT_THAT(*text, HasSubstr("8-DPSK reference, same Es/N0"));
  // The second axis: Es/N0 in dB over the noise level.
  EXPECT_THAT(*text, HasSubstr("Es/N0 in dB (of a full window: WindowStart 1 to 29)"));
}

// Without gnuplot no plot could be drawn: that is said before anything is
// counted (a long count would be lost to it), and --check says the same.
TEST(StatsPlots, WithoutGnuplotNothingIsCountedAndNothingWritten) {
  for (const char* check : {"", "--check"}) {
    SCOPED_TRACE(check);
    StatsDirectory dir;
    std::vector<std::string> arguments = {
        "--sweep", "NoiseLevel=0:40:10", "--runs", "20000000", "--min-errors",
        "0",       "--threads",          "1"};
    for (const char* more :
         {"--plot", "rate.svg", "--json", "stats.json", "--csv", "stats.csv", check}) {
      if (*more != '\0') {
        arguments.emplace_back(more);
      }
    }
    const Outcome outcome =
        RunStats(arguments, dir.Path(), {"PATH=" + dir.Path().string()}, std::chrono::seconds(20));
    EXPECT_EQ(outcome.exitCode, 2) << outcome.Describe();
    EXPECT_EQ(outcome.err,
              "veldran-stats: cannot draw rate.svg: gnuplot not found on the PATH: install "
              "gnuplot-nox to draw plots\n");
    EXPECT_THAT(dir.Files(), ::testing::ElementsAre("VELDRAN.txt"));
  }
}

// gnuplot stood in for by a script that keeps what it is given and answers
// with an empty SVG picture: the plot's script and data as text.
class CapturedPlot : public StatsDirectory {
 public:
  CapturedPlot() {
    std::filesystem::create_directory(*this / "fake");
    const std::filesystem::path fake = *this / "fake" / "gnuplot";
    std::ofstream(fake) << "#!/bin/sh\ncat > \"$SCRIPT_COPY\"\n"
                           "printf '<svg xmlns=\"http://www.w3.org/2000/svg\"/>\\n'\n";
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  }

  std::vector<std::string> Environment() const {
    return {"PATH=" + (*this / "fake").string() + ":/usr/bin:/bin",
            "SCRIPT_COPY=" + (*this / "script.gp").string()};
  }
  std::string Script() const { return ReadWholeFile(*this / "script.gp"); }
};

// The first column of each line of datablock `name`; a blank line, which
// ends a line of the plot, as "".
std::vector<std::string> FirstColumn(const std::string& script, const std::string& name) {
  std::vector<std::string> column;
  const std::size_t head = script.find(name + " << EOD\n");
  if (head == std::string::npos) {
    return column;
  }
  std::istringstream lines(script.substr(head));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && line != "EOD") {
    column.push_back(line.substr(0, line.find(' ')));
  }
  return column;
}

std::vector<std::string> Counted(int from, int to) {
  std::vector<std::string> values;
  for (int value = from; value <= to; ++value) {
    values.push_back(std::to_string(value));
  }
  return values;
}

// Without noise a full window never errs: the line of 8-PSK stops at
// WindowStart 0 and starts again at 30; starts 1 to 29 are upper bounds.
TEST(StatsPlotScript, TheLineStopsWherePointsHaveNoErrors) {
  CapturedPlot dir;
  const Outcome outcome = RunStats({"--set", "NoiseLevel=0", "--sweep", "WindowStart=0:35:1",
                                    "--sweep", "PskOrder=8", "--runs", "2048", "--plot", "ws8.svg"},
                                   dir.Path(), dir.Environment());
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  const std::string script = dir.Script();
  std::vector<std::string> measured = {"0", ""};
  for (const std::string& start : Counted(30, 35)) {
    measured.push_back(start);
  }
  EXPECT_EQ(FirstColumn(script, "$c0"), measured);
  EXPECT_EQ(FirstColumn(script, "$u0"), Counted(1, 29));
  EXPECT_THAT(script, HasSubstr("\nset xtics 0, 5\n"));
}

TEST(StatsPlotScript, AnInterruptedStudyIsPlottedAsPartial) {
  CapturedPlot dir;
  ChildProcess stats(StatsLaunch(STATS_EXE,
                                 {"--sweep", "NoiseLevel=30,40", "--runs", "1000000000",
                                  "--min-errors", "0", "--threads", "2", "--plot", "rate.svg"},
                                 dir.Path(), dir.Environment()));
  ASSERT_TRUE(stats.AwaitOutput("runs/s\n", std::chrono::seconds(20)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stats.Signal(SIGINT);
  ASSERT_EQ(stats.Wait(std::chrono::seconds(30)).exitCode, 130);
  const std::string script = dir.Script();
  EXPECT_THAT(script,
              HasSubstr("\nset title \"partial result: the ringed points were not finished\""));
  // The point counted when Ctrl-C came is ringed; the one not run is not drawn.
  EXPECT_EQ(FirstColumn(script, "$p0"), std::vector<std::string>{"30"});
  EXPECT_EQ(FirstColumn(script, "$c0"), std::vector<std::string>{"30"});
  EXPECT_THAT(script, HasSubstr("title \"not finished (partial result)\""));
}

// A window that is not full has no Es/N0 of the mapping: the reference is
// drawn, with a warning on standard error and in the legend.
TEST(StatsPlotScript, AReferenceOverAShortWindowIsWarnedOf) {
  CapturedPlot dir;
  const Outcome outcome = RunStats({"--set", "WindowStart=32", "--sweep", "NoiseLevel=10,20",
                                    "--runs", "1024", "--reference", "--plot", "rate.svg"},
                                   dir.Path(), dir.Environment());
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_THAT(outcome.err,
              HasSubstr("veldran-stats: warning: Es/N0 is that of a full window (WindowStart 1 "
                        "to 29); WindowStart 32 is not: its reference is not at its Es/N0\n"));
  // The table says what its Es/N0 column stands for.
  EXPECT_THAT(outcome.out, HasSubstr("\nEs/N0 is that of a full window (WindowStart 1 to 29), not "
                                     "of WindowStart 32\n"));
  const std::string script = dir.Script();
  EXPECT_THAT(script, HasSubstr("title \"reference at full-window Es/N0\""));
  EXPECT_THAT(script, HasSubstr("title \"(not so at WindowStart 32)\""));
  EXPECT_FALSE(FirstColumn(script, "$r0").empty());

  CapturedPlot full;
  const Outcome quiet = RunStats({"--set", "WindowStart=29", "--sweep", "NoiseLevel=10,20",
                                  "--runs", "1024", "--reference", "--plot", "rate.svg"},
                                 full.Path(), full.Environment());
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_THAT(quiet.err, Not(HasSubstr("warning")));
  EXPECT_THAT(quiet.out, Not(HasSubstr("Es/N0 is that of")));
  EXPECT_THAT(full.Script(), Not(HasSubstr("not so at")));
}

// Over Es/N0 the points stand at 10 log10(2445.09 / L^2) dB, the reference
// too; the noiseless point, at infinite Es/N0, is left out and the legend
// says so.
TEST(StatsPlotScript, TheEsN0AxisPlacesEachLevelAtItsDecibels) {
  CapturedPlot dir;
  const Outcome outcome =
      RunStats({"--sweep", "NoiseLevel=0,20,40", "--sweep", "PskOrder=8", "--runs", "1024",
                "--x-axis", "esn0", "--reference", "--plot", "rate.svg"},
               dir.Path(), dir.Environment());
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  const std::string script = dir.Script();
  const std::vector<std::string> xs = FirstColumn(script, "$c0");
  ASSERT_EQ(xs.size(), 2u);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double level = 20.0 * static_cast<double>(i + 1);
    const double decibels = 10.0 * std::log10(1.05e13 / (4294311969.0 * level * level));
    EXPECT_NEAR(std::stod(xs[i]), decibels, 1e-12) << level;
  }
  EXPECT_EQ(FirstColumn(script, "$r0").size(), 40u);
  EXPECT_THAT(script, HasSubstr("NoiseLevel 0 left out"));
  EXPECT_THAT(script, HasSubstr("set xlabel \"Es/N0 in dB"));
  EXPECT_THAT(script, Not(HasSubstr("x2tics")));
  EXPECT_THAT(
      RunStats({"--sweep", "PskOrder=2,8", "--x-axis", "esn0", "--plot", "r.svg"}, dir.Path()).err,
      HasSubstr("--x-axis esn0 needs NoiseLevel as the first --sweep"));
}

// The rows of datablock `name`, each split at blanks.
std::vector<std::vector<std::string>> Rows(const std::string& script, const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t head = script.find(name + " << EOD\n");
  if (head == std::string::npos) {
    return rows;
  }
  std::istringstream lines(script.substr(head));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && line != "EOD") {
    std::istringstream words(line);
    rows.emplace_back(std::istream_iterator<std::string>(words),
                      std::istream_iterator<std::string>());
  }
  return rows;
}

// Eight phases at noise level 30: the runs' marks come in bunches, so the
// interval with the runs as clusters is wider than Wilson's; the bars are
// it, as the JSON writes it, for the points and for the carriers.
TEST(StatsPlotScript, TheBarsAreTheIntervalWithTheRunsAsClusters) {
  CapturedPlot dir;
  const Outcome outcome =
      RunStats({"--set", "PskOrder=8", "--sweep", "NoiseLevel=20,30", "--runs", "2048",
                "--min-errors", "0", "--plot", "rate.svg", "--json", "r.json"},
               dir.Path(), dir.Environment());
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  const auto rows = Rows(dir.Script(), "$c0");
  const nlohmann::json result = nlohmann::json::parse(ReadWholeFile(dir / "r.json"));
  ASSERT_EQ(rows.size(), 2u);
  for (std::size_t p = 0; p < rows.size(); ++p) {
    const nlohmann::json& point = result["points"][p];
    EXPECT_EQ(std::stod(rows[p][2]), point["clusterInterval"][0].get<double>());
    EXPECT_EQ(std::stod(rows[p][3]), point["clusterInterval"][1].get<double>());
    EXPECT_LT(point["clusterInterval"][0].get<double>(), point["interval"][0].get<double>());
  }
  EXPECT_THAT(dir.Script(), HasSubstr("symbol error rate (bars: 95 % interval, runs as clusters)"));

  ASSERT_EQ(RunStats({"--set", "PskOrder=8", "--set", "NoiseLevel=30", "--runs", "2048",
                      "--min-errors", "0", "--plot-carriers", "c.svg", "--json", "c.json"},
                     dir.Path(), dir.Environment())
                .exitCode,
            0);
  const auto carriers = Rows(dir.Script(), "$c0");
  const nlohmann::json one = nlohmann::json::parse(ReadWholeFile(dir / "c.json"));
  ASSERT_EQ(carriers.size(), 12u);
  for (std::size_t c = 0; c < carriers.size(); ++c) {
    const nlohmann::json& carrier = one["points"][0]["carriers"][c];
    EXPECT_EQ(std::stod(carriers[c][2]), carrier["clusterInterval"][0].get<double>());
    EXPECT_EQ(std::stod(carriers[c][3]), carrier["clusterInterval"][1].get<double>());
  }
}

// --explain draws each step's factor over the step before for every order,
// a colour a step and a marker an order, each with its paired interval.
TEST(StatsPlotScript, TheChainIsEachStepsFactorOverTheStepBefore) {
  CapturedPlot dir;
  const Outcome outcome =
      RunStats({"--sweep", "NoiseLevel=10,20,30", "--sweep", "PskOrder=2,4", "--runs", "2048",
                "--min-errors", "0", "--explain", "--plot", "chain.svg", "--json", "c.json"},
               dir.Path(), dir.Environment());
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  const std::string script = dir.Script();
  for (const char* order : {"PskOrder 2", "PskOrder 4"}) {
    for (const char* factor :
         {"shape / textbook", "mean / shape", "rounding / mean", "spec / rounding"}) {
      EXPECT_THAT(script, HasSubstr("title \"" + std::string(order) + ": " + factor + "\""));
    }
  }
  EXPECT_THAT(script, HasSubstr("rate over the step before"));
  EXPECT_TRUE(Rows(script, "$c8").empty());
  EXPECT_TRUE(Rows(script, "$r0").empty());
  // The mean over the shape at M = 4, NoiseLevel 20, as the JSON gives it.
  const nlohmann::json result = nlohmann::json::parse(ReadWholeFile(dir / "c.json"));
  const nlohmann::json& mean = result["points"][4]["explain"]["steps"][2]["ratio"];
  const auto rows = Rows(script, "$c5");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(std::stod(rows[1][1]), mean["value"].get<double>());
  EXPECT_EQ(std::stod(rows[1][2]), mean["interval"][0].get<double>());
  EXPECT_EQ(std::stod(rows[1][3]), mean["interval"][1].get<double>());
}

// Over Eb/N0 each level stands at its Es/N0 less 10 log10(log2 M) dB.
TEST(StatsPlotScript, TheEbN0AxisPlacesEachLevelAtItsBitsDecibels) {
  CapturedPlot dir;
  const Outcome outcome = RunStats({"--sweep", "NoiseLevel=20,40", "--sweep", "PskOrder=8",
                                    "--runs", "1024", "--x-axis", "ebn0", "--plot", "rate.svg"},
                                   dir.Path(), dir.Environment());
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  const std::vector<std::string> xs = FirstColumn(dir.Script(), "$c0");
  ASSERT_EQ(xs.size(), 2u);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double level = 20.0 * static_cast<double>(i + 1);
    const double esN0 = 10.0 * std::log10(1.05e13 / (4294311969.0 * level * level));
    EXPECT_NEAR(std::stod(xs[i]), esN0 - 10.0 * std::log10(3.0), 1e-12) << level;
  }
  EXPECT_THAT(dir.Script(), HasSubstr("set xlabel \"Eb/N0 in dB"));
}

// A complete result's plots, CSV and long CSV can be made again from its
// JSON by merge, byte for byte what the count wrote.
TEST(StatsPlots, AreMadeAgainFromAWholeResultByMerge) {
  CapturedPlot dir;
  std::vector<std::string> arguments = PlottedStudy;
  for (const char* more : {"--json", "r.json", "--csv", "r.csv", "--csv-long", "l.csv", "--plot",
                           "rate.svg", "--reference"}) {
    arguments.emplace_back(more);
  }
  ASSERT_EQ(RunStats(arguments, dir.Path(), dir.Environment()).exitCode, 0);
  const std::string script = dir.Script();
  const Outcome merged =
      RunStats({"merge", "r.json", "--csv", "again.csv", "--csv-long", "again-l.csv", "--json",
                "again.json", "--plot", "again.svg", "--reference"},
               dir.Path(), dir.Environment());
  ASSERT_EQ(merged.exitCode, 0) << merged.Describe();
  EXPECT_THAT(merged.out, HasSubstr("points of the whole result r.json, written again"));
  EXPECT_EQ(ReadWholeFile(dir / "again.csv"), ReadWholeFile(dir / "r.csv"));
  EXPECT_EQ(ReadWholeFile(dir / "again-l.csv"), ReadWholeFile(dir / "l.csv"));
  EXPECT_EQ(ReadWholeFile(dir / "again.json"), ReadWholeFile(dir / "r.json"));
  EXPECT_EQ(dir.Script(), script);
  // A whole result is no part: it merges with nothing else.
  const Outcome mixed = RunStats({"merge", "r.json", "again.json"}, dir.Path());
  EXPECT_EQ(mixed.exitCode, 2);
  EXPECT_THAT(mixed.err, HasSubstr("r.json: a whole result, not a shard's part"));
}

}  // namespace
}  // namespace veldran::stats_test
