// The built program with accepted settings on a machine without a desktop:
// no display named at all, a display whose server is not there, a video
// driver that does not exist. SDL's own choice is left to SDL, as on a
// user's machine. Each time the console shows the one line "init error -1"
// and the program exits 1 at once, even with standard input closed, where a
// window opened on a driver that draws into memory would wait forever.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "veldran/tests/ChildProcess.h"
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
    return environment;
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
                      .environment = ChildEnvironment(GetParam()),
                      .input = Input::Pipe,
                      .inputBytes = "\n"});
  const Ending ending = child.Wait(ChildTimeLimit());

  EXPECT_TRUE(ending.ExitedWith(0)) << ending.Describe();
  EXPECT_EQ(ending.out, "") << ending.Describe();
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
