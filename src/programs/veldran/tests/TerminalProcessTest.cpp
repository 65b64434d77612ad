// The built program on a pseudo-terminal, as a user runs it: the key wait
// after refused settings, Enter at the end of a run, signals, the run-time
// error exit, the window closed early, the window's keys and a refused
// command line. Every way out leaves the terminal in the mode it was found
// in.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>

#include "options/tests/RunOptionCases.h"
#include "testing/ChildProcess.h"
#include "veldran/tests/SettingsFiles.h"

namespace veldran {
namespace {

namespace fs = std::filesystem;

constexpr char ClearScreen[] = "\x1b[H\x1b[2J";

// What differs between two terminal modes, or nothing.
std::string ModeDifference(const termios& before, const termios& after) {
  std::ostringstream differences;
  const auto compare = [&](const char* field, tcflag_t was, tcflag_t is) {
    if (was != is) {
      differences << field << " was " << std::hex << was << ", is " << is << std::dec << "; ";
    }
  };
  compare("c_iflag", before.c_iflag, after.c_iflag);
  compare("c_oflag", before.c_oflag, after.c_oflag);
  compare("c_cflag", before.c_cflag, after.c_cflag);
  compare("c_lflag", before.c_lflag, after.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      differences << "c_cc[" << i << "] was " << int{before.c_cc[i]} << ", is "
                  << int{after.c_cc[i]} << "; ";
    }
  }
  return differences.str();
}

class OnTerminal : public ::testing::Test {
 protected:
  void UseSampleSettings() const { fs::copy_file(SAMPLE_SETTINGS, dir.Path() / SettingsName); }

  Launch Program(std::string program, std::vector<std::string> arguments = {},
                 std::string_view videoDriver = "dummy") {
    return {.program = std::move(program),
            .arguments = std::move(arguments),
            .workDir = dir.Path(),
            .environment = ChildEnvironment(videoDriver),
            .input = Input::Terminal,
            .terminal = &terminal};
  }

  // The key wait is on once the program has put the terminal into
  // character mode.
  bool AwaitCharacterMode() const {
    const auto deadline = std::chrono::steady_clock::now() + ChildTimeLimit();
    while (std::chrono::steady_clock::now() < deadline) {
      if ((terminal.Mode().c_lflag & ICANON) == 0) {
        return true;
      }
      usleep(2000);
    }
    return false;
  }

  // Both clear sequences are out: the settings were accepted and the window
  // is being opened.
  bool AwaitWindowOpening() {
    return terminal.AwaitOutput(std::string(ClearScreen) + ClearScreen, ChildTimeLimit());
  }

  void ExpectModeAsFound() const { EXPECT_EQ(ModeDifference(found, terminal.Mode()), ""); }

  TempDir dir;
  PseudoTerminal terminal;
  const termios found = terminal.Mode();
};

TEST_F(OnTerminal, RefusalWaitsForAKeyAndLeavesItPending) {
  WriteFile(dir.Path() / SettingsName, "");
  ChildProcess child(Program(VELDRAN_EXE));
  ASSERT_TRUE(AwaitCharacterMode()) << child.Wait(Milliseconds(0)).Describe();
  ASSERT_TRUE(child.RunsFor(Milliseconds(200))) << child.Wait(Milliseconds(0)).Describe();

  terminal.Type("x");
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(2)) << ending.Describe();
  EXPECT_EQ(ending.out, ClearScreen + AsOnTerminal(RefusedOutput(20))) << ending.Describe();
  ExpectModeAsFound();
  EXPECT_EQ(terminal.TakePendingInput(), "x");
}

TEST_F(OnTerminal, KeyTypedBeforeTheMessageEndsTheWaitAtOnce) {
  terminal.Type("x");
  ASSERT_TRUE(terminal.AwaitOutput("x", ChildTimeLimit()));  // its echo: the key is in

  ChildProcess child(Program(VELDRAN_EXE));  // no settings file at all
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(2)) << ending.Describe();
  EXPECT_EQ(ending.out, "x" + (ClearScreen + AsOnTerminal(NotFoundOutput()))) << ending.Describe();
  ExpectModeAsFound();
  EXPECT_EQ(terminal.TakePendingInput(), "x");
}

class EnterOnTerminal : public OnTerminal, public ::testing::WithParamInterface<const char*> {};

TEST_P(EnterOnTerminal, EndsAnAcceptedRun) {
  UseSampleSettings();
  ChildProcess child(Program(VELDRAN_EXE));
  ASSERT_TRUE(AwaitWindowOpening()) << child.Wait(Milliseconds(0)).Describe();
  ASSERT_TRUE(child.RunsFor(Milliseconds(200))) << child.Wait(Milliseconds(0)).Describe();

  terminal.Type(GetParam());
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  EXPECT_TRUE(ending.out.starts_with(std::string(ClearScreen) + ClearScreen)) << ending.Describe();
  ExpectModeAsFound();
}

INSTANTIATE_TEST_SUITE_P(Keys, EnterOnTerminal, ::testing::Values("\r", "\n"),
                         [](const auto& info) {
                           return std::string(info.param[0] == '\r' ? "Return" : "LineFeed");
                         });

// A signal sent by kill, or typed as the terminal's interrupt key.
struct SignalCase {
  const char* name;
  int signal;
  const char* typed;  // nullptr: sent with kill
};

const SignalCase SignalCases[] = {
    {"SIGINT", SIGINT, nullptr},   {"SIGTERM", SIGTERM, nullptr}, {"SIGHUP", SIGHUP, nullptr},
    {"SIGQUIT", SIGQUIT, nullptr}, {"CtrlC", SIGINT, "\x03"},
};

void PrintTo(const SignalCase& signal, std::ostream* os) {
  *os << signal.name;
}

class SignalOnTerminal : public OnTerminal, public ::testing::WithParamInterface<SignalCase> {
 protected:
  void Send(ChildProcess& child) {
    if (GetParam().typed != nullptr) {
      terminal.Type(GetParam().typed);
    } else {
      child.Signal(GetParam().signal);
    }
  }
};

TEST_P(SignalOnTerminal, DuringTheKeyWaitEndsTheProgramByThatSignal) {
  ChildProcess child(Program(VELDRAN_EXE));  // no settings file
  ASSERT_TRUE(AwaitCharacterMode()) << child.Wait(Milliseconds(0)).Describe();

  Send(child);
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.KilledBy(GetParam().signal)) << ending.Describe();
  ExpectModeAsFound();
}

TEST_P(SignalOnTerminal, DuringTheFinalWaitEndsTheProgramByThatSignal) {
  UseSampleSettings();
  ChildProcess child(Program(VELDRAN_EXE));
  ASSERT_TRUE(AwaitWindowOpening()) << child.Wait(Milliseconds(0)).Describe();
  ASSERT_TRUE(child.RunsFor(Milliseconds(300))) << child.Wait(Milliseconds(0)).Describe();

  Send(child);
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.KilledBy(GetParam().signal)) << ending.Describe();
  ExpectModeAsFound();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalOnTerminal, ::testing::ValuesIn(SignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnTerminal, RangeFaultReportsAndGivesTheTerminalBack) {
  UseSampleSettings();
  ChildProcess child(Program(HARNESS_EXE, {"range-fault"}));
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(201)) << ending.Describe();
  EXPECT_EQ(ending.out, std::string(ClearScreen) + ClearScreen +
                            "Runtime error 201: range check error: Samples index is 0, "
                            "outside 1 .. 84\r\n"
                            "frames drawn 1, wait begun no\r\n")
      << ending.Describe();
  ExpectModeAsFound();
}

struct CloseCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* progress;  // the harness's last line: how far the run went
};

const CloseCase CloseCases[] = {
    {"QuitAtFrame1", {"close-at-frame", "1"}, "frames drawn 1, wait begun no"},
    {"QuitAtFrame2", {"close-at-frame", "2"}, "frames drawn 2, wait begun no"},
    {"QuitAtFrame4", {"close-at-frame", "4"}, "frames drawn 4, wait begun no"},
    {"QuitWhileWaiting", {"close-while-waiting"}, "frames drawn 4, wait begun yes"},
    {"WindowCloseAtFrame2", {"window-close-at-frame", "2"}, "frames drawn 2, wait begun no"},
    {"WindowCloseWhileWaiting", {"window-close-while-waiting"}, "frames drawn 4, wait begun yes"},
};

void PrintTo(const CloseCase& close, std::ostream* os) {
  *os << close.name;
}

class WindowClosedEarly : public OnTerminal, public ::testing::WithParamInterface<CloseCase> {};

// Nothing is typed: only the closed window can end these runs, and it ends
// them at once, after the frame it was closed in.
TEST_P(WindowClosedEarly, EndsTheRunAtOnceWithExitCode0) {
  UseSampleSettings();
  ChildProcess child(Program(HARNESS_EXE, GetParam().arguments));
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  // The seed is printed once the picture is shown whole, when the wait begins.
  const std::string progress = GetParam().progress;
  const bool shown = progress.ends_with("wait begun yes");
  const std::string seed = shown ? "seed [0-9]+\r\n" : "";
  EXPECT_TRUE(
      std::regex_match(ending.out, std::regex("(\x1b\\[H\x1b\\[2J){2}" + seed + progress + "\r\n")))
      << ending.Describe();
  ExpectModeAsFound();
}

INSTANTIATE_TEST_SUITE_P(Moments, WindowClosedEarly, ::testing::ValuesIn(CloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window's keys write their lines on the terminal; Enter typed there
// still ends the run with 0.
TEST_F(OnTerminal, EnterAfterTheWindowsKeysEndsTheRun) {
  UseSampleSettings();
  ChildProcess child(Program(HARNESS_EXE, {"press", "N,R,S", "--", "--seed", "41"}));
  ASSERT_TRUE(terminal.AwaitOutput(".json\r\n", ChildTimeLimit()))
      << child.Wait(Milliseconds(0)).Describe();

  terminal.Type("\r");
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  const std::regex shown(
      "\x1b\\[H\x1b\\[2J\x1b\\[H\x1b\\[2J"
      "seed 41\r\nseed ([0-9]+)\r\nsaved veldran-\\1\\.png\r\nsaved veldran-\\1\\.json\r\n"
      "\r\n"  // the echo of the Return typed
      "frames drawn 4, wait begun yes\r\n");
  EXPECT_TRUE(std::regex_match(ending.out, shown)) << ending.Describe();
  ExpectModeAsFound();
}

class RefusedCommandLineOnTerminal
    : public OnTerminal,
      public ::testing::WithParamInterface<option_cases::RunOptionCase> {};

// The usage message comes before the console is touched: no clear sequence,
// no window, no key wait.
TEST_P(RefusedCommandLineOnTerminal, IsShownWithoutClearingTheConsole) {
  UseSampleSettings();
  ChildProcess child(Program(VELDRAN_EXE, GetParam().arguments));
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(2)) << ending.Describe();
  EXPECT_EQ(ending.out.find(ClearScreen), std::string::npos) << ending.Describe();
  EXPECT_NE(ending.out.find("usage: veldran [--settings FILE]"), std::string::npos)
      << ending.Describe();
  ExpectModeAsFound();
}

INSTANTIATE_TEST_SUITE_P(Refused, RefusedCommandLineOnTerminal,
                         ::testing::ValuesIn(option_cases::RefusedRunOptionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldran
