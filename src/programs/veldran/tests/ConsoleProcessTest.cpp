// The built program with accepted settings, its window under SDL's dummy
// video driver and its console on pipes: how the final wait ends, and how a
// range violation inside the run is reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <regex>
#include <string>

#include "testing/ChildProcess.h"
#include "veldran/tests/SettingsFiles.h"

namespace veldran {
namespace {

namespace fs = std::filesystem;

class GoodRun : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy_file(SAMPLE_SETTINGS, dir.Path() / SettingsName); }

  Launch WithInput(Input input, std::string bytes = "", bool keepOpen = false) const {
    return {.program = VELDRAN_EXE,
            .workDir = dir.Path(),
            .environment = ChildEnvironment("dummy"),
            .input = input,
            .inputBytes = std::move(bytes),
            .keepInputOpen = keepOpen};
  }

  TempDir dir;
};

TEST_F(GoodRun, EndsAtALineTypedAhead) {
  ChildProcess child(WithInput(Input::Pipe, "\n"));
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  // The seed of the picture shown, and no clear sequence into a pipe.
  EXPECT_TRUE(std::regex_match(ending.out, std::regex("seed [0-9]+\n"))) << ending.Describe();
  EXPECT_EQ(ending.err, "") << ending.Describe();
}

TEST_F(GoodRun, WaitsForTheLineAndEndsWhenItComes) {
  ChildProcess child(WithInput(Input::Pipe, "", true));
  ASSERT_TRUE(child.RunsFor(Milliseconds(300))) << child.Wait(Milliseconds(0)).Describe();

  child.WriteInput("\n");
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  EXPECT_EQ(ending.err, "") << ending.Describe();
}

struct EndlessInput {
  const char* name;
  Input input;
  const char* bytes;
};

void PrintTo(const EndlessInput& input, std::ostream* os) {
  *os << input.name;
}

class InputWithoutEnter : public GoodRun, public ::testing::WithParamInterface<EndlessInput> {};

// No line can come any more, but the window is open: the run waits for the
// user there and does not end by itself.
TEST_P(InputWithoutEnter, DoesNotEndTheWaitWhileTheWindowIsOpen) {
  ChildProcess child(WithInput(GetParam().input, GetParam().bytes));
  const bool stillRunning = child.RunsFor(Milliseconds(500));
  const Ending ending = child.Kill();

  EXPECT_TRUE(stillRunning) << ending.Describe();
  EXPECT_EQ(ending.err, "") << ending.Describe();
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputWithoutEnter,
                         ::testing::Values(EndlessInput{"ClosedPipe", Input::Pipe, ""},
                                           EndlessInput{"DevNull", Input::DevNull, ""},
                                           EndlessInput{"NoDescriptor", Input::Closed, ""},
                                           EndlessInput{"TextWithoutEnter", Input::Pipe,
                                                        "typed but not entered"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program started with its standard input closed must not let the next
// file it opens take the number 0: the final wait would then read another
// owner's data as console lines (SDL's device events, for one).
TEST_F(GoodRun, ClosedStandardInputIsNotLentToTheVideoSystem) {
  ChildProcess child(WithInput(Input::Closed));
  ASSERT_TRUE(child.RunsFor(Milliseconds(500))) << child.Wait(Milliseconds(0)).Describe();

  const std::string fd0 = "/proc/" + std::to_string(child.Pid()) + "/fd/0";
  char target[PATH_MAX] = {};
  const ssize_t length = readlink(fd0.c_str(), target, sizeof target - 1);
  const std::string standardInput = length < 0 ? "" : std::string(target, length);
  child.Kill();

  EXPECT_TRUE(standardInput.empty() || standardInput == "/dev/null")
      << "file descriptor 0 of the waiting program is " << standardInput;
}

// The harness reads Samples[0] once frame 2 is synthesised: the real error
// handling reports it and ends the run with 201.
TEST(RangeFault, IsReportedOnStandardErrorWithExitCode201) {
  TempDir dir;
  fs::copy_file(SAMPLE_SETTINGS, dir.Path() / SettingsName);
  ChildProcess child({.program = HARNESS_EXE,
                      .arguments = {"range-fault"},
                      .workDir = dir.Path(),
                      .environment = ChildEnvironment("dummy"),
                      .input = Input::Pipe,
                      .inputBytes = "\n"});
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(201)) << ending.Describe();
  EXPECT_EQ(ending.err,
            "Runtime error 201: range check error: Samples index is 0, outside 1 .. 84\n")
      << ending.Describe();
  EXPECT_EQ(ending.out, "frames drawn 1, wait begun no\n") << ending.Describe();
}

}  // namespace
}  // namespace veldran
