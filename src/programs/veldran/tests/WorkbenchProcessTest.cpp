// The program's command line and its keys as a process under SDL's dummy
// video driver: the harness presses the keys and writes every picture the
// window is given, and veldran-snapshot, run on the same settings and seed,
// says what each picture and each saved file must be, byte for byte.
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "options/tests/RunOptionCases.h"
#include "testing/ChildProcess.h"
#include "veldran/tests/SettingsFiles.h"

namespace veldran {
namespace {

namespace fs = std::filesystem;
using option_cases::RunOptionCase;
using testing::HasSubstr;

constexpr char KeyHelp[] = "N: next run, R: re-read, S: save, Enter: quit";

std::string RunTitle(const std::string& seed, const std::string& variant = "") {
  return "veldran - seed " + seed + " - " + (variant.empty() ? "" : variant + " - ") + KeyHelp;
}

std::string KeptPictureTitle(const std::string& seed, const std::string& settingsPath) {
  return "veldran - seed " + seed + " - " + settingsPath + " refused, picture kept - " + KeyHelp;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The seeds the program printed on its console, in order.
std::vector<std::string> PrintedSeeds(const std::string& console) {
  std::vector<std::string> seeds;
  std::istringstream lines(console);
  const std::regex seedLine("seed ([0-9]+)");
  std::smatch seed;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, seed, seedLine)) {
      seeds.push_back(seed[1]);
    }
  }
  return seeds;
}

// Every test runs the program in work/, on an accepted settings file with
// random symbols and noise, and the harness writes what the window showed
// to dump/.
class Workbench : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work);
    fs::create_directories(dump);
    WriteFile(work / SettingsName, AcceptedText());
  }

  // The harness with these hooks; its console input stays open and silent,
  // so that only the window's keys end the wait.
  Launch Harness(std::vector<std::string> hooks, const std::vector<std::string>& options) const {
    hooks.insert(hooks.end(), {"dump", dump.string(), "--"});
    hooks.insert(hooks.end(), options.begin(), options.end());
    return {.program = HARNESS_EXE,
            .arguments = std::move(hooks),
            .workDir = work,
            .environment = ChildEnvironment("dummy"),
            .input = Input::Pipe,
            .keepInputOpen = true};
  }

  // The picture veldran-snapshot draws for this command line.
  // A PNG's bytes without its text chunks: the window's picture, dumped by
  // the harness, carries none, while the snapshot's names a variant.
  static std::string WithoutTextChunks(const std::string& png) {
    constexpr std::size_t Signature = 8;
    std::string kept = png.substr(0, Signature);
    for (std::size_t at = Signature; at + 12 <= png.size();) {
      std::uint32_t length = 0;
      for (int i = 0; i < 4; ++i) {
        length = length << 8 | static_cast<unsigned char>(png[at + static_cast<std::size_t>(i)]);
      }
      const std::size_t chunk = 12 + length;  // length, type, data, checksum
      if (png.compare(at + 4, 4, "tEXt") != 0) {
        kept += png.substr(at, chunk);
      }
      at += chunk;
    }
    return kept;
  }

  std::string SnapshotPicture(std::vector<std::string> options) {
    const fs::path png = dir.Path() / ("expected-" + std::to_string(++snapshots_) + ".png");
    options.insert(options.end(), {"--png", png.string()});
    ChildProcess snapshot({.program = SNAPSHOT_EXE,
                           .arguments = options,
                           .workDir = work,
                           .environment = ChildEnvironment("dummy")});
    const Ending ending = snapshot.Wait(ChildTimeLimit());
    EXPECT_TRUE(ending.ExitedWith(0)) << ending.Describe();
    return WithoutTextChunks(ReadBytes(png));
  }

  std::string Picture(int k) const {
    return ReadBytes(dump / ("picture-" + std::to_string(k) + ".png"));
  }
  std::string Title(int k) const {
    return ReadBytes(dump / ("title-" + std::to_string(k) + ".txt"));
  }
  bool HasPicture(int k) const {
    return fs::exists(dump / ("picture-" + std::to_string(k) + ".png"));
  }
  bool HasTitle(int k) const { return fs::exists(dump / ("title-" + std::to_string(k) + ".txt")); }

  // Watches the child until the harness has written the file.
  static bool AwaitFile(ChildProcess& child, const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + ChildTimeLimit();
    while (!fs::exists(path)) {
      if (std::chrono::steady_clock::now() > deadline || !child.RunsFor(Milliseconds(5))) {
        return fs::exists(path);
      }
    }
    return true;
  }
  bool AwaitPicture(ChildProcess& child, int k) const {
    return AwaitFile(child, dump / ("picture-" + std::to_string(k) + ".png"));
  }
  bool AwaitTitle(ChildProcess& child, int k) const {
    return AwaitFile(child, dump / ("title-" + std::to_string(k) + ".txt"));
  }

  std::vector<std::string> WorkEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static constexpr char Finished[] = "frames drawn 4, wait begun yes\n";
  // The console's line when the first picture is shown.
  static constexpr char Shown41[] = "seed 41\n";

  TempDir dir;
  const fs::path work = dir.Path() / "work";
  const fs::path dump = dir.Path() / "dump";

 private:
  int snapshots_ = 0;
};

// An accepted command line: the window shows exactly the picture that
// veldran-snapshot draws for it, with the seed in the title (and the
// snapshot tool given that seed when the command line has none).
class CommandLineInWindow : public Workbench,
                            public ::testing::WithParamInterface<RunOptionCase> {};

TEST_P(CommandLineInWindow, ShowsTheSnapshotToolsPicture) {
  const RunOptionCase& c = GetParam();
  fs::create_directories((work / c.accepted->settingsPath).parent_path());
  WriteFile(work / c.accepted->settingsPath, AcceptedText());
  ChildProcess child(Harness({"press", "Return"}, c.arguments));
  const Ending ending = child.Wait(ChildTimeLimit());
  ASSERT_TRUE(ending.ExitedWith(0)) << ending.Describe();

  const std::string title = Title(1);
  std::smatch seed;
  ASSERT_TRUE(std::regex_match(title, seed, std::regex("veldran - seed ([0-9]+) - .*"))) << title;
  // The console names the seed of the first picture, as the title does.
  EXPECT_EQ(ending.out, "seed " + seed[1].str() + "\n" + Finished);
  if (c.accepted->seed) {
    EXPECT_EQ(seed[1], std::to_string(*c.accepted->seed));
  }
  EXPECT_EQ(title, RunTitle(seed[1], c.accepted->variantTitle));
  std::vector<std::string> options = c.arguments;
  if (!c.accepted->seed) {
    options.insert(options.end(), {"--seed", seed[1]});
  }
  EXPECT_TRUE(Picture(1) == SnapshotPicture(options));
  EXPECT_FALSE(HasPicture(2));
}

INSTANTIATE_TEST_SUITE_P(Accepted, CommandLineInWindow,
                         ::testing::ValuesIn(option_cases::AcceptedRunOptionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused command line: its message, the usage line and exit 2, with
// nothing on the console and no window.
class RefusedCommandLine : public Workbench, public ::testing::WithParamInterface<RunOptionCase> {};

TEST_P(RefusedCommandLine, IsAUsageErrorBeforeAnythingRuns) {
  const RunOptionCase& c = GetParam();
  ChildProcess child({.program = VELDRAN_EXE,
                      .arguments = c.arguments,
                      .workDir = work,
                      .environment = ChildEnvironment("dummy"),
                      .input = Input::Pipe,
                      .inputBytes = "\n"});
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(2)) << ending.Describe();
  for (const std::string& word : c.named) {
    EXPECT_THAT(ending.err, HasSubstr(word));
  }
  EXPECT_THAT(ending.err, HasSubstr("\nusage: veldran [--settings FILE] [--set NAME=VALUE]... "
                                    "[--seed N] [--noise MODEL] [--detector MODEL] [--help] "
                                    "[--version]\n"));
  EXPECT_EQ(ending.out, "");
}

INSTANTIATE_TEST_SUITE_P(Refused, RefusedCommandLine,
                         ::testing::ValuesIn(option_cases::RefusedRunOptionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The console is where the keys come from: "-" cannot be the settings, and
// the reason says so before anything runs.
TEST_F(Workbench, StandardInputIsNoSettingsFileForTheWindow) {
  ChildProcess child({.program = VELDRAN_EXE,
                      .arguments = {"--settings", "-"},
                      .workDir = work,
                      .environment = ChildEnvironment("dummy"),
                      .input = Input::Pipe,
                      .inputBytes = AcceptedText()});
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(2)) << ending.Describe();
  EXPECT_THAT(ending.err, HasSubstr("--settings: - (standard input) cannot be the settings: "
                                    "veldran reads its keys there"));
  EXPECT_EQ(ending.out, "");
}

TEST_F(Workbench, HelpNamesTheOptionsAndTheKeys) {
  ChildProcess child({.program = VELDRAN_EXE,
                      .arguments = {"--help"},
                      .workDir = work,
                      .environment = ChildEnvironment("dummy")});
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  for (const char* word : {"--settings", "--set", "--seed", "--version", "N draws", "R re-reads",
                           "S saves", "veldran-SEED.png"}) {
    EXPECT_THAT(ending.out, HasSubstr(word));
  }
}

TEST_F(Workbench, VersionNamesTheProgram) {
  ChildProcess child({.program = VELDRAN_EXE,
                      .arguments = {"--version"},
                      .workDir = work,
                      .environment = ChildEnvironment("dummy")});
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  EXPECT_TRUE(std::regex_match(ending.out, std::regex("veldran [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << ending.out;
}

// N twice: two new seeds on the console, each picture the snapshot tool's
// for its seed, each different from the one before (random symbols).
TEST_F(Workbench, NextRunDrawsTheRunOfANewSeed) {
  ChildProcess child(Harness({"press", "N,N,Return"}, {"--seed", "41"}));
  const Ending ending = child.Wait(ChildTimeLimit());
  ASSERT_TRUE(ending.ExitedWith(0)) << ending.Describe();

  std::vector<std::string> seeds = PrintedSeeds(ending.out);
  ASSERT_EQ(seeds.size(), 3u) << ending.out;
  EXPECT_EQ(seeds.front(), "41");
  seeds.erase(seeds.begin());
  EXPECT_EQ(ending.out, Shown41 + ("seed " + seeds[0] + "\nseed " + seeds[1] + "\n") + Finished);
  EXPECT_NE(seeds[0], "41");
  EXPECT_NE(seeds[1], seeds[0]);
  EXPECT_EQ(Title(1), RunTitle("41"));
  EXPECT_EQ(Title(2), RunTitle(seeds[0]));
  EXPECT_EQ(Title(3), RunTitle(seeds[1]));
  EXPECT_TRUE(Picture(1) == SnapshotPicture({"--seed", "41"}));
  EXPECT_TRUE(Picture(2) == SnapshotPicture({"--seed", seeds[0]}));
  EXPECT_TRUE(Picture(3) == SnapshotPicture({"--seed", seeds[1]}));
  EXPECT_FALSE(Picture(2) == Picture(1));
  EXPECT_FALSE(Picture(3) == Picture(2));
  EXPECT_FALSE(HasPicture(4));
}

// R on the unchanged file draws the same picture again; after an edit the
// new settings, with the same --set and the same seed.
TEST_F(Workbench, ReReadDrawsTheFileAsItIsNowWithTheSameSeed) {
  const std::vector<std::string> options = {"--seed", "41", "--set", "NoiseLevel=5"};
  ChildProcess child(Harness({"press", "R", "press-on-signal", "R,Return"}, options));
  ASSERT_TRUE(AwaitPicture(child, 2)) << child.Wait(Milliseconds(0)).Describe();
  EXPECT_TRUE(Picture(2) == Picture(1));
  EXPECT_TRUE(Picture(1) == SnapshotPicture(options));

  WriteFile(work / SettingsName, TextWithLine(33, "8  PskOrder"));
  child.Signal(SIGUSR1);
  const Ending ending = child.Wait(ChildTimeLimit());

  ASSERT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  EXPECT_EQ(ending.out, std::string(Shown41) + Finished);
  EXPECT_TRUE(Picture(3) == SnapshotPicture(options));
  EXPECT_FALSE(Picture(3) == Picture(1));
  EXPECT_FALSE(HasPicture(4));
  EXPECT_EQ(Title(1), RunTitle("41"));
  EXPECT_FALSE(HasTitle(2));  // the same seed: the title stays
}

// Every setting given by --set and no --settings: no file is read, not even
// by R, which draws the same settings again and says where they come from.
TEST_F(Workbench, SettingsFromTheCommandLineAloneNeedNoFile) {
  fs::remove(work / SettingsName);
  const std::vector<std::string> options = {
      "--seed", "41",           "--set", "PhaseMode=1",     "--set", "Modulate=1",
      "--set",  "PskOrder=8",   "--set", "RandomSymbols=1", "--set", "SoloHarmonic=0",
      "--set",  "NoiseLevel=9", "--set", "WindowStart=3"};
  ChildProcess child(Harness({"press", "R", "press-on-signal", "Return"}, options));
  ASSERT_TRUE(AwaitTitle(child, 2)) << child.Wait(Milliseconds(0)).Describe();
  child.Signal(SIGUSR1);
  const Ending ending = child.Wait(ChildTimeLimit());

  ASSERT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  EXPECT_EQ(ending.out, std::string(Shown41) + Finished);
  EXPECT_TRUE(Picture(1) == SnapshotPicture(options));
  EXPECT_TRUE(Picture(2) == Picture(1));
  EXPECT_EQ(Title(1), RunTitle("41"));
  EXPECT_EQ(Title(2), "veldran - seed 41 - settings from the command line, no file read - " +
                          std::string(KeyHelp));
  EXPECT_THAT(WorkEntries(), testing::IsEmpty());
}

// R on a refused file, then on a missing one, keeps the picture and shows
// the reader's first line naming the file as given, then what the window
// does now (no key wait, no "press any key": only Enter ends it); the next
// R, on a mended file, draws again.
TEST_F(Workbench, ReReadOfABrokenFileKeepsThePictureAndTriesAgainNextTime) {
  const std::string path = "conf/run.txt";
  fs::create_directories(work / "conf");
  WriteFile(work / path, AcceptedText());
  ChildProcess child(
      Harness({"press-on-signal", "R", "press-on-signal", "R", "press-on-signal", "R,Return"},
              {"--settings", path, "--seed", "41"}));
  ASSERT_TRUE(AwaitPicture(child, 1)) << child.Wait(Milliseconds(0)).Describe();

  WriteFile(work / path, TextWithLine(33, "3  PskOrder"));
  child.Signal(SIGUSR1);
  const std::string kept = "  picture kept; R reads the file again, Enter quits\n";
  const std::string refused = "Error in file conf/run.txt line number 33\n" + kept;
  ASSERT_TRUE(child.AwaitOutput(refused, ChildTimeLimit()))
      << child.Wait(Milliseconds(0)).Describe();
  ASSERT_TRUE(AwaitTitle(child, 2));
  EXPECT_EQ(Title(2), KeptPictureTitle("41", path));

  fs::remove(work / path);
  child.Signal(SIGUSR1);
  const std::string missing = "file conf/run.txt not found\n" + kept;
  ASSERT_TRUE(child.AwaitOutput(missing, ChildTimeLimit()))
      << child.Wait(Milliseconds(0)).Describe();

  WriteFile(work / path, TextWithLine(33, "8  PskOrder"));
  child.Signal(SIGUSR1);
  const Ending ending = child.Wait(ChildTimeLimit());

  ASSERT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  EXPECT_EQ(ending.out, Shown41 + refused + missing + Finished);
  EXPECT_TRUE(Picture(2) == SnapshotPicture({"--settings", path, "--seed", "41"}));
  EXPECT_FALSE(HasPicture(3));
  EXPECT_EQ(Title(3), RunTitle("41"));
}

// S saves exactly the files veldran-snapshot writes for the run shown, with
// the --set of the command line: the first run's, then the next run's.
TEST_F(Workbench, SaveWritesTheSnapshotToolsFilesOfTheRunShown) {
  const std::vector<std::string> options = {"--seed", "41", "--set", "PhaseMode=3"};
  ChildProcess child(Harness({"press", "S,N,S,Return"}, options));
  const Ending ending = child.Wait(ChildTimeLimit());
  ASSERT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  const std::vector<std::string> seeds = PrintedSeeds(ending.out);
  ASSERT_EQ(seeds.size(), 2u) << ending.out;
  const std::string next = seeds[1];
  EXPECT_EQ(ending.out,
            Shown41 + std::string("saved veldran-41.png\nsaved veldran-41.json\nseed " + next +
                                  "\nsaved veldran-" + next + ".png\nsaved veldran-" + next +
                                  ".json\n" + Finished));

  for (const std::string& seed : {std::string("41"), next}) {
    SCOPED_TRACE("seed " + seed);
    ChildProcess snapshot({.program = SNAPSHOT_EXE,
                           .arguments = {"--seed", seed, "--set", "PhaseMode=3", "--png",
                                         (dir.Path() / "expected.png").string(), "--json",
                                         (dir.Path() / "expected.json").string()},
                           .workDir = work,
                           .environment = ChildEnvironment("dummy")});
    ASSERT_TRUE(snapshot.Wait(ChildTimeLimit()).ExitedWith(0));
    EXPECT_TRUE(ReadBytes(work / ("veldran-" + seed + ".png")) ==
                ReadBytes(dir.Path() / "expected.png"));
    EXPECT_TRUE(ReadBytes(work / ("veldran-" + seed + ".json")) ==
                ReadBytes(dir.Path() / "expected.json"));
  }
}

// A folder the files cannot be written into: S says so for each file, and
// the program goes on waiting (N still draws the next run).
struct Unwritable {
  const char* name;
  void (*block)(const fs::path& work);
  bool permissionsOnly;  // run as nobody: root writes regardless
};

void PrintTo(const Unwritable& u, std::ostream* os) {
  *os << u.name;
}

class SaveRefused : public Workbench, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(SaveRefused, SaysWhyAndGoesOnWaiting) {
  Launch launch = Harness({"press-on-signal", "S,N,Return"}, {"--seed", "41"});
  if (GetParam().permissionsOnly) {
    if (!UnprivilegedUnavailable().empty()) {
      GTEST_SKIP() << UnprivilegedUnavailable();
    }
    GiveToNobody(dir.Path());
    launch = AsUnprivileged(launch);
  }
  ChildProcess child(launch);
  ASSERT_TRUE(AwaitPicture(child, 1)) << child.Wait(Milliseconds(0)).Describe();
  GetParam().block(work);
  const std::vector<std::string> before =
      fs::exists(work) ? WorkEntries() : std::vector<std::string>{};

  child.Signal(SIGUSR1);
  const Ending ending = child.Wait(ChildTimeLimit());
  if (fs::exists(work)) {
    fs::permissions(work, fs::perms::owner_all);
  }

  ASSERT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  const std::regex expected(
      "seed 41\ncannot write veldran-41\\.png: [^\n]+\ncannot write veldran-41\\.json: [^\n]+\n"
      "seed [0-9]+\n" +
      std::string(Finished));
  EXPECT_TRUE(std::regex_match(ending.out, expected)) << ending.out;
  EXPECT_TRUE(HasPicture(2));
  if (fs::exists(work)) {
    EXPECT_EQ(WorkEntries(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SaveRefused,
    ::testing::Values(Unwritable{"FolderRemoved",
                                 [](const fs::path& work) { fs::remove_all(work); }, false},
                      Unwritable{"NamesTakenByFolders",
                                 [](const fs::path& work) {
                                   for (const char* name : {"veldran-41.png", "veldran-41.json"}) {
                                     fs::create_directories(work / name / "kept");
                                   }
                                 },
                                 false},
                      Unwritable{"ReadOnlyFolder",
                                 [](const fs::path& work) {
                                   fs::permissions(work,
                                                   fs::perms::owner_read | fs::perms::owner_exec);
                                 },
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys other than N, R, S and Enter do nothing; either Enter ends the run.
class OtherKeys : public Workbench, public ::testing::WithParamInterface<const char*> {};

TEST_P(OtherKeys, DoNothingUntilEnterEndsTheRun) {
  ChildProcess child(
      Harness({"press", std::string("X,Space,Escape,F1,Q,Tab,") + GetParam()}, {"--seed", "41"}));
  const Ending ending = child.Wait(ChildTimeLimit());

  ASSERT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  EXPECT_EQ(ending.out, std::string(Shown41) + Finished);
  EXPECT_EQ(ending.err, "");
  EXPECT_TRUE(HasPicture(1));
  EXPECT_FALSE(HasPicture(2));
  EXPECT_FALSE(HasTitle(2));
  EXPECT_EQ(WorkEntries(), std::vector<std::string>{SettingsName});
}

INSTANTIATE_TEST_SUITE_P(Enter, OtherKeys, ::testing::Values("Return", "Keypad Enter"),
                         [](const auto& info) {
                           return std::string(info.param) == "Return" ? "Return" : "KeypadEnter";
                         });

}  // namespace
}  // namespace veldran
