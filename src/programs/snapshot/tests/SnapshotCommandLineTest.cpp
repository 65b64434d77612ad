// The tool's command line: the seed it runs with, the settings it refuses,
// its usage errors, and what it prints and returns for each.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/Real.h"
#include "snapshot/tests/SnapshotFixture.h"

namespace veldran::snapshot_test {
namespace {

using nlohmann::json;
using testing::HasSubstr;

TEST_F(SnapshotTest, PrintsTheSeedItRunsWith) {
  WriteSettings(SampleSettings());
  const Outcome outcome = Run({"--seed", "18446744073709551615", "--json", "a.json"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "seed 18446744073709551615\n");
  EXPECT_EQ(outcome.err, "");
  // Written as its digits, which no reader of doubles rounds.
  EXPECT_EQ(ReadJson("a.json").at("seed"), "18446744073709551615");
  EXPECT_EQ(ReadJson("a.json").at("format"), 2);
}

TEST_F(SnapshotTest, SameSeedTwiceGivesByteIdenticalFiles) {
  WriteSettings(SampleSettings());
  ASSERT_NO_FATAL_FAILURE(
      RunExpectingSuccess({"--seed", "77", "--png", "a.png", "--json", "a.json"}));
  ASSERT_NO_FATAL_FAILURE(
      RunExpectingSuccess({"--seed", "77", "--png", "b.png", "--json", "b.json"}));
  EXPECT_TRUE(ReadWholeFile(dir_ / "a.png") == ReadWholeFile(dir_ / "b.png"));
  EXPECT_TRUE(ReadWholeFile(dir_ / "a.json") == ReadWholeFile(dir_ / "b.json"));
}

TEST_F(SnapshotTest, WithoutSeedPrintsOneThatRepeatsTheRun) {
  WriteSettings(SampleSettings());
  const Outcome first = Run({"--png", "a.png", "--json", "a.json"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_match(first.out, match, std::regex("seed ([0-9]+)\n"))) << first.out;
  const std::string seed = match[1];

  ASSERT_NO_FATAL_FAILURE(
      RunExpectingSuccess({"--seed", seed, "--png", "b.png", "--json", "b.json"}));
  EXPECT_EQ(ReadJson("a.json").at("seed"), seed);
  EXPECT_TRUE(ReadWholeFile(dir_ / "a.png") == ReadWholeFile(dir_ / "b.png"));
  EXPECT_TRUE(ReadWholeFile(dir_ / "a.json") == ReadWholeFile(dir_ / "b.json"));
}

TEST_F(SnapshotTest, DifferentSeedsGiveDifferentRandomPhases) {
  Settings random = QuietSettings();
  random.PhaseMode = 3;
  WriteSettings(random);
  ASSERT_NO_FATAL_FAILURE(RunExpectingSuccess({"--seed", "1", "--json", "a.json"}));
  ASSERT_NO_FATAL_FAILURE(RunExpectingSuccess({"--seed", "2", "--json", "b.json"}));
  const json a = ReadJson("a.json").at("frames")[0].at("CarrierPhase");
  const json b = ReadJson("b.json").at("frames")[0].at("CarrierPhase");
  EXPECT_NE(a, b);
  // Both are drawn from the multiples of 2 pi / 10.
  for (const json* phases : {&a, &b}) {
    for (const json& phase : *phases) {
      const Real tenths = phase.get<Real>() * 10.0 / TwoPi;
      EXPECT_NEAR(tenths, std::round(tenths), 1e-9) << phase;
    }
  }
}

TEST_F(SnapshotTest, NeitherFileAskedForWritesNothingButTheSeedLine) {
  WriteSettings(SampleSettings());
  const Outcome outcome = Run({"--seed", "5"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, "seed 5\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"VELDRAN.txt"});
}

// Settings the program would refuse: the reason, the first of the window
// program's two lines, on standard error after the tool's name, with the
// file named as given; no key wait, exit 2, no file written.
struct RefusalCase {
  const char* name;
  std::vector<std::string> settingsOption;
  const char* fileWritten;  // relative to the directory, or nullptr
  std::vector<std::string> fileLines;
  const char* expectedErr;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<std::string> WithLine(std::vector<std::string> lines, int number, const char* text) {
  lines[static_cast<std::size_t>(number - 1)] = text;
  return lines;
}

const RefusalCase RefusalCases[] = {
    {"BadValueInNamedFile",
     {"--settings", "conf/a.txt"},
     "conf/a.txt",
     WithLine(SettingsLines(SampleSettings()), 33, "3 PskOrder"),
     "veldran-snapshot: Error in file conf/a.txt line number 33\n"},
    {"MissingNamedFile",
     {"--settings", "conf/a.txt"},
     nullptr,
     {},
     "veldran-snapshot: file conf/a.txt not found\n"},
    {"NamedFileIsADirectory",
     {"--settings", "conf"},
     "conf/a.txt",
     SettingsLines(SampleSettings()),
     "veldran-snapshot: file conf not found: Is a directory\n"},
    {"MissingDefaultFile", {}, nullptr, {}, "veldran-snapshot: file VELDRAN.txt not found\n"},
    {"EmptyDefaultFile",
     {},
     "VELDRAN.txt",
     {},
     "veldran-snapshot: Error in file VELDRAN.txt line number 20\n"},
    {"LastValueLineWrong",
     {},
     "VELDRAN.txt",
     WithLine(SettingsLines(SampleSettings()), 61, "36 WindowStart"),
     "veldran-snapshot: Error in file VELDRAN.txt line number 61\n"},
    // An endless stream without line ends is refused after its first
    // megabyte, at the value line the reader was on its way to, and says so.
    {"EndlessStream",
     {"--settings", "/dev/zero"},
     nullptr,
     {},
     "veldran-snapshot: Error in file /dev/zero line number 20: the stream passed 1 MiB before "
     "line 61\n"},
    // Six of the seven settings given: the file is still read.
    {"SixSetsStillReadTheFile",
     {"--set", "PhaseMode=0", "--set", "Modulate=0", "--set", "PskOrder=2", "--set",
      "RandomSymbols=0", "--set", "SoloHarmonic=0", "--set", "NoiseLevel=0"},
     nullptr,
     {},
     "veldran-snapshot: file VELDRAN.txt not found\n"},
};

class SnapshotRefusalTest : public SnapshotTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(SnapshotRefusalTest, PrintsTheProgramsLinesAndExitsWithoutWaiting) {
  const RefusalCase& c = GetParam();
  if (c.fileWritten != nullptr) {
    std::filesystem::create_directories((dir_ / c.fileWritten).parent_path());
    WriteWholeFile(dir_ / c.fileWritten, JoinLines(c.fileLines));
  }
  const std::vector<std::string> before = dir_.Entries();
  std::vector<std::string> arguments = c.settingsOption;
  arguments.insert(arguments.end(), {"--seed", "1", "--png", "a.png", "--json", "a.json"});

  Launch launch;
  // An open pipe that nobody writes to: a key wait would hang here until the
  // timeout.
  launch.input = Input::Pipe;
  launch.keepInputOpen = true;
  launch.timeout = std::chrono::seconds(10);
  const Outcome outcome = Run(arguments, launch);
  ASSERT_FALSE(outcome.timedOut) << "the tool waited for a key";
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, c.expectedErr);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(dir_.Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Settings, SnapshotRefusalTest, testing::ValuesIn(RefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A command line the tool cannot take: exit 2 before anything is run, and a
// message that names what was wrong.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> named;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

const UsageCase UsageCases[] = {
    {"UnknownOption", {"--bogus"}, {"--bogus"}},
    {"StrayArgument", {"--seed", "1", "extra"}, {"extra"}},
    {"SeedNotANumber", {"--seed", "abc"}, {"--seed", "abc"}},
    {"SeedNegative", {"--seed", "-1"}, {"--seed"}},
    {"SeedBeyondSixtyFourBits",
     {"--seed", "18446744073709551616"},
     {"--seed: not an unsigned 64-bit decimal number: 18446744073709551616 (--seed takes 0 to "
      "18446744073709551615)"}},
    {"SeedWithoutValue", {"--seed"}, {"--seed"}},
    {"PngWithoutPath", {"--png"}, {"--png"}},
    {"BothFilesToStandardOutput", {"--png", "-", "--json", "-"}, {"--png", "--json", "-"}},
};

class SnapshotUsageTest : public SnapshotTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(SnapshotUsageTest, IsAUsageErrorThatNamesTheCulprit) {
  const UsageCase& c = GetParam();
  WriteSettings(SampleSettings());  // so a wrongly taken command line would run and exit 0
  const Outcome outcome = Run(c.arguments);
  EXPECT_EQ(outcome.exitCode, 2) << outcome.out;
  for (const std::string& word : c.named) {
    EXPECT_THAT(outcome.err, HasSubstr(word));
  }
  EXPECT_THAT(outcome.out, testing::Not(HasSubstr("seed ")));
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"VELDRAN.txt"});
}

INSTANTIATE_TEST_SUITE_P(CommandLines, SnapshotUsageTest, testing::ValuesIn(UsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Help and version need no settings file and run nothing.
TEST_F(SnapshotTest, HelpListsEveryOption) {
  const Outcome outcome = Run({"--help"});
  EXPECT_EQ(outcome.exitCode, 0);
  for (const char* option : {"--settings", "--seed", "--png", "--json", "--version"}) {
    EXPECT_THAT(outcome.out, HasSubstr(option));
  }
  EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(SnapshotTest, VersionNamesTheTool) {
  const Outcome outcome = Run({"--version"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(
      std::regex_match(outcome.out, std::regex("veldran-snapshot [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << outcome.out;
  EXPECT_TRUE(dir_.Entries().empty());
}

}  // namespace
}  // namespace veldran::snapshot_test
