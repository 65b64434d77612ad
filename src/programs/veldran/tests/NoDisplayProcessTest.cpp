// The built program with accepted settings on a machine without a desktop:
// no display named at all, a display whose server is not there, a video
// driver that does not exist. SDL's own choice is left to SDL, as on a
// user's machine. Each time the console shows the one line "init error -1"
// and the program exits 1 at once, even with standard input closed, where a
// window opened on a driver that draws into memory would wait forever.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "testing/ChildProcess.h"
#include "veldran/tests/SettingsFiles.h"

namespace veldran {
namespace {

namespace fs = std::filesystem;

// "At once": well under the time a hanging child is given.
Milliseconds AtOnce() {
#ifdef VELDRAN_SLOW_CHILDREN
  return Milliseconds(10000);
#else
  return Milliseconds(2000);
#endif
}

// Adds an option to a sanitizer's options in a child's environment.
std::vector<std::string> WithSanitizerOption(std::vector<std::string> environment,
                                             const std::string& variable,
                                             const std::string& option) {
  for (auto& entry : environment) {
    if (entry.starts_with(variable + "=")) {
      entry += ":" + option;
      return environment;
    }
  }
  environment.push_back(variable + "=" + option);
  return environment;
}

struct MissingDisplay {
  const char* name;
  std::vector<std::string> environment;  // added to the desktop-free one
  // A login session without a desktop (ssh) has a runtime folder of its
  // own; a container often has none, and then the Wayland library itself
  // complains about it on standard error, in words that are not ours.
  bool runtimeFolder = true;
};

void PrintTo(const MissingDisplay& display, std::ostream* os) {
  *os << display.name;
}

const MissingDisplay MissingDisplays[] = {
    {"NothingSet", {}},
    {"XDisplayWithoutServer", {"DISPLAY=:77"}},
    {"WaylandDisplayWithoutServer", {"WAYLAND_DISPLAY=veldran-no-compositor"}},
    {"DriverThatDoesNotExist", {"SDL_VIDEODRIVER=nonexistent"}},
    {"NothingSetNoRuntimeFolder", {}, false},
};

class WithoutDisplay : public ::testing::TestWithParam<MissingDisplay> {
 protected:
  void SetUp() override { fs::copy_file(SAMPLE_SETTINGS, dir.Path() / SettingsName); }

  std::vector<std::string> Environment() const {
    std::vector<std::string> environment = DesktopFreeEnvironment();
    environment.insert(environment.end(), GetParam().environment.begin(),
                       GetParam().environment.end());
    if (GetParam().runtimeFolder) {
      environment.push_back("XDG_RUNTIME_DIR=" + runtime.Path().string());
    }
    // What SDL's start leaves in the system's libraries is not the
    // program's leak (see the suppressions file).
    return WithSanitizerOption(environment, "LSAN_OPTIONS",
                               "print_suppressions=0:suppressions=" LSAN_SUPPRESSIONS);
  }

  TempDir dir;
  TempDir runtime;  // empty: no compositor has left its socket here
};

TEST_P(WithoutDisplay, ShowsTheInitErrorAndExitsWithOneAtOnce) {
  ChildProcess child({.program = VELDRAN_EXE,
                      .workDir = dir.Path(),
                      .environment = Environment(),
                      .input = Input::Closed});
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(1)) << ending.Describe();
  EXPECT_EQ(ending.out, NoDisplayOutput()) << ending.Describe();
  if (GetParam().runtimeFolder) {
    EXPECT_EQ(ending.err, "") << ending.Describe();
  }
  EXPECT_LT(ending.elapsed, AtOnce()) << ending.Describe();
}

INSTANTIATE_TEST_SUITE_P(Machines, WithoutDisplay, ::testing::ValuesIn(MissingDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

// The offscreen driver draws through the system's EGL and Mesa libraries,
// which keep memory for the life of the process and are unloaded before the
// leak check, so no suppression can name them: a sanitized child does no
// leak check here. The program's own leaks are checked on the dummy driver,
// which loads none of them.
std::vector<std::string> WithoutLeakCheck(std::vector<std::string> environment) {
  return WithSanitizerOption(std::move(environment), "ASAN_OPTIONS", "detect_leaks=0");
}

class DriverNamedByTheUser : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { fs::copy_file(SAMPLE_SETTINGS, dir.Path() / SettingsName); }
  TempDir dir;
};

// The drivers that draw into memory still serve whoever asks for them by
// name, alone or in a list of drivers to try: the run opens its window there
// and ends at the line typed ahead.
TEST_P(DriverNamedByTheUser, OpensTheWindowAndRunsToTheEnd) {
  ChildProcess child({.program = VELDRAN_EXE,
                      .workDir = dir.Path(),
                      .environment = WithoutLeakCheck(ChildEnvironment(GetParam())),
                      .input = Input::Pipe,
                      .inputBytes = "\n"});
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  EXPECT_TRUE(std::regex_match(ending.out, std::regex("seed [0-9]+\n"))) << ending.Describe();
  EXPECT_EQ(ending.err, "") << ending.Describe();
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverNamedByTheUser,
                         ::testing::Values("offscreen", "x11,offscreen"), [](const auto& info) {
                           std::string name;
                           for (const char c : std::string(info.param)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace veldran
