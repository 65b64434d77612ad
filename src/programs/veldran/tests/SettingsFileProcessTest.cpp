// The built program on settings files of every kind a user can leave in the
// directory: the exact console lines, the exit code, and no window. The
// video driver named does not exist, so a program that went on to open its
// window would answer "init error -1" and exit 1 instead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <string>
#include <tuple>

#include "testing/ChildProcess.h"
#include "veldran/tests/SettingsFiles.h"

namespace veldran {
namespace {

namespace fs = std::filesystem;

constexpr char NoSuchVideoDriver[] = "nonexistent";

// A settings file of a hundred megabytes, all of it one line without an end.
void WriteHugeOneLineFile(const fs::path& path) {
  const std::string megabyte(1 << 20, 'x');
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (int written = 0; written < 100; ++written) {
    file.write(megabyte.data(), static_cast<std::streamsize>(megabyte.size()));
  }
}

std::string TenThousandLines() {
  auto lines = AcceptedLines();
  while (lines.size() < 10000) {
    lines.push_back(std::to_string(lines.size() + 1) + " free text beyond line 61");
  }
  return Joined(lines);
}

std::string WithMixedLineEnds() {
  const char* const ends[] = {"\r", "\n", "\r\n"};
  std::string text;
  int next = 0;
  for (const auto& line : AcceptedLines()) {
    text += line + ends[next++ % 3];
  }
  return text;
}

std::string WithNoiseOnFreeLines() {
  using namespace std::string_literals;
  auto lines = AcceptedLines();
  for (const int number : {1, 19, 21, 44, 60}) {
    lines[static_cast<std::size_t>(number - 1)] = "\0\0\xff\xfe\x80 noise \x07\x1b[2J\x7f\0"s;
  }
  return Joined(lines);
}

// The text ends at a Ctrl-Z at the start of line 58: line 61 lies beyond the
// end, although a valid value follows the Ctrl-Z.
std::string WithCtrlZBeforeLine61() {
  auto lines = AcceptedLines();
  lines[58 - 1] = "\x1a" + lines[58 - 1];
  return Joined(lines);
}

struct FileCase {
  const char* name;
  std::function<void(const fs::path& settings)> make;  // nothing: no file
  std::string expectedOut;
  int expectedExit;
  bool permissionsMatter = false;  // run as nobody: root reads whatever the mode bits say
};

void PrintTo(const FileCase& file, std::ostream* os) {
  *os << file.name;
}

void Write(const fs::path& path, const std::string& text) {
  WriteFile(path, text);
}

const FileCase FileCases[] = {
    {"NoFile", nullptr, NotFoundOutput(), 2},
    {"DirectoryNamedLikeTheFile", [](const fs::path& p) { fs::create_directory(p); },
     NotFoundOutput("Is a directory"), 2},
    {"NoReadPermission",
     [](const fs::path& p) {
       Write(p, AcceptedText());
       chmod(p.c_str(), 0);
     },
     NotFoundOutput("Permission denied"), 2, true},
    {"DanglingSymbolicLink", [](const fs::path& p) { fs::create_symlink("gone.txt", p); },
     NotFoundOutput(), 2},
    {"SymbolicLinkLoop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
     NotFoundOutput("Too many levels of symbolic links"), 2},
    // Nobody writes to it: it reads as an empty file instead of hanging.
    {"NamedPipeWithoutWriter", [](const fs::path& p) { mkfifo(p.c_str(), 0644); },
     RefusedOutput(20), 2},
    {"EmptyFile", [](const fs::path& p) { Write(p, ""); }, RefusedOutput(20), 2},
    {"OnlyCarriageReturns", [](const fs::path& p) { Write(p, Joined(AcceptedLines(), "\r")); },
     NoDisplayOutput(), 1},
    {"MixedLineEnds", [](const fs::path& p) { Write(p, WithMixedLineEnds()); }, NoDisplayOutput(),
     1},
    // Two line ends each: line 20 is one of the empty lines between them.
    {"LineFeedThenCarriageReturn",
     [](const fs::path& p) { Write(p, Joined(AcceptedLines(), "\n\r")); }, RefusedOutput(20), 2},
    {"CtrlZBeforeLine61", [](const fs::path& p) { Write(p, WithCtrlZBeforeLine61()); },
     RefusedOutput(61), 2},
    {"NulAndNoiseOnFreeLines", [](const fs::path& p) { Write(p, WithNoiseOnFreeLines()); },
     NoDisplayOutput(), 1},
    {"NulOnValueLine",
     [](const fs::path& p) {
       Write(p, TextWithLine(26, std::string("\0"
                                             "1",
                                             2)));
     },
     RefusedOutput(26), 2},
    {"NoiseOnValueLine",
     [](const fs::path& p) {
       Write(p, TextWithLine(43,
                             "\xff"
                             "1"));
     },
     RefusedOutput(43), 2},
    // ARABIC-INDIC DIGIT THREE in UTF-8: only the ASCII digits are digits.
    {"NonAsciiDigitOnValueLine",
     [](const fs::path& p) { Write(p, TextWithLine(56, "\xd9\xa3 NoiseLevel")); },
     RefusedOutput(56), 2},
    {"BlankBeforeValue", [](const fs::path& p) { Write(p, TextWithLine(20, " 1")); },
     RefusedOutput(20), 2},
    {"SignBeforeValue", [](const fs::path& p) { Write(p, TextWithLine(33, "+4")); },
     RefusedOutput(33), 2},
    {"LetterAsValue", [](const fs::path& p) { Write(p, TextWithLine(61, "a")); }, RefusedOutput(61),
     2},
    {"HundredMegabytesOnOneLine", WriteHugeOneLineFile, RefusedOutput(20), 2},
    // An endless stream: refused after its first megabyte instead of read for
    // ever.
    {"LinkToAnEndlessStream", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     RefusedOutput(20, "the stream passed 1 MiB before line 61"), 2},
    // A regular file ends: a free line of any length is free text.
    {"TwoMebibytesOnFreeLine5",
     [](const fs::path& p) { Write(p, TextWithLine(5, std::string(2 << 20, 'x'))); },
     NoDisplayOutput(), 1},
    {"TenThousandLines", [](const fs::path& p) { Write(p, TenThousandLines()); }, NoDisplayOutput(),
     1},
};

using FileAndInput = std::tuple<FileCase, Input>;

class SettingsFileAsProcess : public ::testing::TestWithParam<FileAndInput> {
 protected:
  TempDir dir;
};

TEST_P(SettingsFileAsProcess, GivesItsLinesAndExitCodeWithoutAWindow) {
  const auto& [file, input] = GetParam();
  if (file.permissionsMatter && !UnprivilegedUnavailable().empty()) {
    GTEST_SKIP() << UnprivilegedUnavailable();
  }
  if (file.make) {
    file.make(dir.Path() / SettingsName);
  }
  Launch launch{.program = VELDRAN_EXE,
                .workDir = dir.Path(),
                .environment = ChildEnvironment(NoSuchVideoDriver),
                .input = input};
  if (file.permissionsMatter) {
    GiveToNobody(dir.Path());
    launch = AsUnprivileged(launch);
  }

  ChildProcess child(launch);
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(file.expectedExit)) << ending.Describe();
  EXPECT_EQ(ending.out, file.expectedOut) << ending.Describe();
  EXPECT_EQ(ending.err, "") << ending.Describe();
}

std::string CaseName(const ::testing::TestParamInfo<FileAndInput>& info) {
  const auto& [file, input] = info.param;
  return std::string(file.name) + (input == Input::Closed ? "_InputClosed" : "_InputDevNull");
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFileAsProcess,
                         ::testing::Combine(::testing::ValuesIn(FileCases),
                                            ::testing::Values(Input::Closed, Input::DevNull)),
                         CaseName);

// Accepted settings and no display at all: one line, exit 1.
TEST(NoDisplay, PrintsTheInitErrorAndExitsWithOne) {
  TempDir dir;
  fs::copy_file(SAMPLE_SETTINGS, dir.Path() / SettingsName);

  ChildProcess child({.program = VELDRAN_EXE,
                      .workDir = dir.Path(),
                      .environment = ChildEnvironment(NoSuchVideoDriver),
                      .input = Input::DevNull});
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(1)) << ending.Describe();
  EXPECT_EQ(ending.out, "init error -1\n") << ending.Describe();
  EXPECT_EQ(ending.err, "") << ending.Describe();
}

long PeakResidentKbOnSettings(const fs::path& dir) {
  ChildProcess child({.program = VELDRAN_EXE,
                      .workDir = dir,
                      .environment = ChildEnvironment(NoSuchVideoDriver),
                      .input = Input::DevNull});
  const Ending ending = child.Wait(ChildTimeLimit());
  EXPECT_TRUE(ending.ExitedWith(2)) << ending.Describe();
  return ending.peakResidentKb;
}

// A line of any length costs the reader nothing: the peak resident size on a
// hundred-megabyte line is that of an empty file, give or take a little.
TEST(HugeSettingsFile, IsReadInConstantMemory) {
  TempDir small;
  WriteFile(small.Path() / SettingsName, "");
  TempDir huge;
  WriteHugeOneLineFile(huge.Path() / SettingsName);

  const long emptyKb = PeakResidentKbOnSettings(small.Path());
  const long hugeKb = PeakResidentKbOnSettings(huge.Path());
  std::cout << "peak resident size: " << hugeKb << " kB on a 100 MB line, " << emptyKb
            << " kB on an empty file\n";
  RecordProperty("peak_resident_kb_100MB_line", std::to_string(hugeKb));
  RecordProperty("peak_resident_kb_empty_file", std::to_string(emptyKb));

  EXPECT_LT(hugeKb, emptyKb + 4 * 1024);
#ifndef VELDRAN_SLOW_CHILDREN
  EXPECT_LT(hugeKb, 20 * 1024);  // sanitizers add their own shadow memory
#endif
}

}  // namespace
}  // namespace veldran
